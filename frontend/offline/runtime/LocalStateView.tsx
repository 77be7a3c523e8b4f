/**
 * The local state panel of the general settings: connection, pending operations, the recovery and
 * pending-loss messages, what the local database encrypts and what it keeps readable, and a logout
 * notice waiting to be acknowledged. Read-only apart from that acknowledgement.
 */
import { formatNumber } from '../../foundation/i18n/formatting';
import { useLocale, useTranslate } from '../../foundation/i18n/LocaleContext';
import { LOCAL_ENCRYPTION_POLICY } from '../encryptionPolicy';
import type { LocalStateSnapshot } from '../localState';
import type { LogoutPendingOperationsPolicy } from '../logoutCleanup';

export interface LocalStateViewProps {
  localState: LocalStateSnapshot | null;
  logoutNotice: LogoutPendingOperationsPolicy | null;
  online: boolean;
  onAcknowledgeLogoutNotice: () => void;
}

export function LocalStateView({ localState, logoutNotice, online, onAcknowledgeLogoutNotice }: LocalStateViewProps) {
  const t = useTranslate();
  const { locale } = useLocale();
  return (
    <section className="n6-local-state" data-testid="local-state-view" aria-labelledby="n6-local-state-title">
      <h2 id="n6-local-state-title">{t('offline.localStateTitle')}</h2>
      {!localState ? (
        <p data-testid="local-state-empty">{t('offline.noLocalData')}</p>
      ) : (
        <>
          <p>
            {t('offline.connection')} {online ? t('connectivity.online') : t('state.offline.title')}
          </p>
          <p data-testid="local-state-pending">
            {t('offline.pendingOps')} {formatNumber(localState.pendingCount, locale)}
          </p>
          {localState.recoveryMessage && <p role="status">{localState.recoveryMessage}</p>}
          {localState.pendingLossMessage && <p role="alert">{localState.pendingLossMessage}</p>}
          <p>
            {t('offline.notEncrypted')}
            {LOCAL_ENCRYPTION_POLICY.notEncrypted.join('; ')}
          </p>
          <p className="n6-caption">{LOCAL_ENCRYPTION_POLICY.encrypted.join('; ')}</p>
        </>
      )}
      {logoutNotice?.requiresExplicitAcknowledgement && (
        <div role="alert" data-testid="local-state-logout-notice">
          <p>{logoutNotice.message}</p>
          <button type="button" className="n6-button n6-button-secondary" onClick={onAcknowledgeLogoutNotice}>
            {t('state.error.retry')}
          </button>
        </div>
      )}
    </section>
  );
}
