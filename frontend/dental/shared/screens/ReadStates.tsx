/** What every clinic screen shows around its data: the offline panel, the error panel and the two badges. */
import { AlertTriangle, CloudOff, History, RefreshCw } from 'lucide-react';
import { formatDateTime, formattingPreferences } from '../../../foundation/i18n/formatting';
import { useLocale, useTranslate } from '../../../foundation/i18n/LocaleContext';
import type { MessageKey } from '../../../foundation/i18n/messageKeys';
import './dental.css';

/** Offline on a device that never synchronised this view: not a failure. */
export function OfflineNotSyncedPanel() {
  const t = useTranslate();
  return (
    <section className="n6-dental-panel" data-testid="dental-offline-not-synced">
      <CloudOff size={28} strokeWidth={1.75} aria-hidden="true" />
      <h2>{t('dental.offline.title')}</h2>
      <p>{t('dental.offline.notSyncedYet')}</p>
      <p className="n6-dental-panel-note">{t('dental.offline.notAFailure')}</p>
    </section>
  );
}

export function ReadErrorPanel({ message, onRetry, testId }: { message: MessageKey; onRetry?: () => void; testId: string }) {
  const t = useTranslate();
  return (
    <section className="n6-dental-panel n6-dental-panel-error" role="alert" data-testid={testId}>
      <AlertTriangle size={28} strokeWidth={1.75} aria-hidden="true" />
      <h2>{t('state.error.title')}</h2>
      <p>{t(message)}</p>
      {onRetry ? (
        <button type="button" className="n6-button n6-button-secondary" onClick={onRetry}>
          <RefreshCw size={16} aria-hidden="true" /> {t('state.error.retry')}
        </button>
      ) : null}
    </section>
  );
}

/** "Last sync: {when}", shown offline or when the answer is a cached copy. */
export function LastSyncBadge({ syncedAt, configuration }: { syncedAt: string | null; configuration: Readonly<Record<string, unknown>> }) {
  const t = useTranslate();
  const { locale } = useLocale();
  const when = syncedAt ? formatDateTime(syncedAt, formattingPreferences(locale, configuration)) : '—';
  return (
    <span className="n6-dental-badge" data-testid="dental-last-sync">
      <History size={14} aria-hidden="true" />
      {t('dental.offline.lastSynced', { when })}
    </span>
  );
}

export function PendingSyncBadge() {
  const t = useTranslate();
  return (
    <span className="n6-dental-badge n6-dental-badge-warning" data-testid="dental-pending-sync">
      {t('dental.offline.pendingSync')}
    </span>
  );
}
