import { useEffect, useState } from 'react';
import { LoginView } from '../auth/LoginView';
import type { MessageKey } from '../i18n/messageKeys';
import { BrandProgress } from './BrandProgress';
import { discoverAnonymousMode, probeService, type AnonymousMode } from './anonymousDiscovery';
import { LOGIN_REQUEST_EVENT, onWindowEvent } from '../events/windowEvents';
import { consumeLoginIntent, isDesktopBootDocument } from './bootIntent';
import { NetworkUnavailableScreen } from './NetworkUnavailableScreen';
import { SessionUnavailableScreen } from './SessionUnavailableScreen';
import { shellParts } from './shellParts';
import { isOnline } from './useOnline';

const NO_OFFLINE_INSTALL = async () => false;

/** Nobody is signed in: find out what to offer, then offer it. */
export function AnonymousFlow({ noticeKey }: { noticeKey?: MessageKey }) {
  const [mode, setMode] = useState<AnonymousMode>(() => (consumeLoginIntent() ? 'login' : 'checking'));

  useEffect(() => {
    if (mode !== 'checking') return;
    let cancelled = false;
    void discoverAnonymousMode({
      hasOfflineInstall: shellParts().hasOfflineInstall ?? NO_OFFLINE_INSTALL,
      isOnline,
      probe: probeService,
    }).then((next) => {
      if (!cancelled) setMode((current) => (current === 'checking' ? next : current));
    });
    return () => {
      cancelled = true;
    };
  }, [mode]);

  useEffect(() => {
    return onWindowEvent(LOGIN_REQUEST_EVENT, () => {
      consumeLoginIntent();
      setMode((current) => (current === 'checking' ? 'login' : current));
    });
  }, []);

  const ColdUnlockScreen = shellParts().ColdUnlockScreen;
  switch (mode) {
    case 'checking':
      return isDesktopBootDocument() ? null : <BrandProgress testId="anonymous-checking" />;
    case 'cold-unlock':
      return ColdUnlockScreen ? <ColdUnlockScreen /> : <NetworkUnavailableScreen />;
    case 'network-unavailable':
      return <NetworkUnavailableScreen />;
    case 'service-unavailable':
      return <SessionUnavailableScreen onRetry={() => setMode('checking')} />;
    case 'login':
      return (
        <div className="n6-fill" data-testid="default-login-flow">
          <LoginView noticeKey={noticeKey} />
        </div>
      );
  }
}
