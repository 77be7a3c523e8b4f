import { lazy, Suspense, useState } from 'react';
import { AcceptInvitationScreen } from '../auth/AcceptInvitationScreen';
import { invitationTokenFrom } from '../auth/invitationAddress';
import type { MessageKey } from '../i18n/messageKeys';
import { useSession } from '../session/SessionProvider';
import { AnonymousFlow } from './AnonymousFlow';
import { replaceAddressWithPath, useAppLocation } from './appLocation';
import { requestLoginAtNextStart } from './bootIntent';
import { PreSignInFrame } from './PreSignInFrame';
import { SessionLoadingView } from './SessionLoadingView';
import { SessionUnavailableScreen } from './SessionUnavailableScreen';

const SignedInRuntime = lazy(() => import('./SignedInRuntime'));

/** What the window shows, by session status and address, from the first render to the signed-in runtime. */
export function BootGate() {
  const session = useSession();
  const location = useAppLocation();
  const [noticeKey, setNoticeKey] = useState<MessageKey | undefined>(undefined);
  const invitationToken = invitationTokenFrom(location.query);
  const status = session.state.kind;

  if (status === 'loading') return null;
  if (status === 'service_unavailable') {
    return (
      <PreSignInFrame configuration={session.configuration}>
        <SessionUnavailableScreen onRetry={() => void session.reloadSession()} />
      </PreSignInFrame>
    );
  }
  if (invitationToken) {
    return (
      <PreSignInFrame configuration={session.configuration}>
        <AcceptInvitationScreen
          token={invitationToken}
          onAccepted={() => {
            requestLoginAtNextStart();
            setNoticeKey('onboarding.accepted');
            replaceAddressWithPath();
          }}
          onCancel={() => {
            requestLoginAtNextStart();
            replaceAddressWithPath();
          }}
        />
      </PreSignInFrame>
    );
  }
  if (status === 'anonymous') {
    return (
      <PreSignInFrame configuration={session.configuration}>
        <AnonymousFlow noticeKey={noticeKey} />
      </PreSignInFrame>
    );
  }
  return (
    <Suspense
      fallback={
        <PreSignInFrame configuration={session.configuration} fallbackTestId="app-loading">
          <SessionLoadingView path={location.path} />
        </PreSignInFrame>
      }
    >
      <SignedInRuntime />
    </Suspense>
  );
}
