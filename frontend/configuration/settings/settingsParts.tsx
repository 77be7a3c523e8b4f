/**
 * Small pieces every settings section uses: the status line of an area, a
 * card, a read-only row, the offline line and the error panel with its retry.
 */
import type { ReactNode } from 'react';
import { useTranslate } from '../../foundation/i18n/LocaleContext';
import type { MessageKey } from '../../foundation/i18n/messageKeys';
import type { TranslateVars } from '../../foundation/i18n/translate';

export interface StatusLine {
  key: MessageKey;
  vars?: TranslateVars;
  tone: 'success' | 'error';
}

/** Each area keeps one status line; a section reports into its area's. */
export type ReportStatus = (status: StatusLine | null) => void;

export const EMPTY_VALUE = '—';

export function StatusMessage({ status, testId }: { status: StatusLine | null; testId: string }) {
  const t = useTranslate();
  if (!status) return null;
  return (
    <p className={`n6-settings-status n6-settings-status-${status.tone}`} role={status.tone === 'error' ? 'alert' : 'status'} data-testid={testId}>
      {t(status.key, status.vars)}
    </p>
  );
}

export function SettingsCard({ title, children, testId, actions }: { title: string; children: ReactNode; testId?: string; actions?: ReactNode }) {
  return (
    <section className="n6-settings-card" data-testid={testId}>
      <header className="n6-settings-card-header">
        <h3>{title}</h3>
        {actions}
      </header>
      {children}
    </section>
  );
}

export function ReadOnlyRow({ label, value }: { label: string; value: string | null }) {
  return (
    <div className="n6-settings-row">
      <dt>{label}</dt>
      <dd>{value && value.trim() !== '' ? value : EMPTY_VALUE}</dd>
    </div>
  );
}

export function OfflineLine() {
  const t = useTranslate();
  return (
    <p className="n6-settings-muted" data-testid="settings-unavailable-offline">
      {t('dental.settings.offline.unavailable')}
    </p>
  );
}

/** "Something went wrong", the failure's text and "Try again". */
export function ErrorPanel({ messageKey, onRetry, testId }: { messageKey: MessageKey; onRetry: () => void; testId: string }) {
  const t = useTranslate();
  return (
    <div className="n6-settings-error" role="alert" data-testid={testId}>
      <strong>{t('state.error.title')}</strong>
      <p>{t(messageKey)}</p>
      <button type="button" className="n6-button n6-button-secondary" onClick={onRetry}>
        {t('state.error.retry')}
      </button>
    </div>
  );
}
