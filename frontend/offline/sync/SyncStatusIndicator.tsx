/** The signed-in shell's sync status: when it last synced, what it is doing, and what waits. */
import { CloudCheck, CloudExclamationPoint } from 'lucide-react';
import { useState } from 'react';
import { useOfflineRuntime } from '../runtime/offlineRuntimeContext';
import { HeldOperationsPanel } from './HeldOperationsPanel';
import './syncStatus.css';
import { useLocale, useTranslate } from '../../foundation/i18n/LocaleContext';
import { formattingLocale } from '../../foundation/i18n/formatting';
import { statusColors } from '../../foundation/theme/statusPalette';
import { useSyncEngine, useSyncProvider } from './syncEngineContext';
import { syncIndicatorsOf, syncIndicatorView, type BannerSyncInput } from './syncIndicatorView';

function useTimeText(iso: string | null): string {
  const { locale } = useLocale();
  if (!iso) return '';
  return new Intl.DateTimeFormat(formattingLocale(locale, 'latn', 'gregorian'), { hour: '2-digit', minute: '2-digit' }).format(new Date(iso));
}

export function SyncStatusIndicator() {
  const t = useTranslate();
  const engine = useSyncEngine();
  const runtime = useOfflineRuntime();
  const [reviewing, setReviewing] = useState(false);
  const time = useTimeText(engine?.status.lastSuccessAt ?? null);
  if (!engine) return null;
  const database = runtime?.handle?.database() ?? null;
  const scopeKey = runtime?.scopeKey ?? null;
  const view = syncIndicatorView(engine.status, engine.rollbackSafety);
  const title = t(view.titleKey, { time });
  const colors = statusColors('light', view.tone);
  const Icon = view.tone === 'warning' ? CloudExclamationPoint : CloudCheck;
  return (
    <div
      className="n6-sync-status"
      data-testid="sync-status"
      data-sync-state={engine.status.state}
      data-rollback-safety={engine.rollbackSafety}
      title={title}
      role="status"
    >
      <span className="n6-status-pill" style={{ color: colors.text, backgroundColor: colors.background, borderColor: colors.border }}>
        <Icon size={14} strokeWidth={2} aria-hidden="true" />
        {view.labelIsTitle ? title : t(view.labelKey)}
      </span>
      {view.counters.map((counter) => (
        <span key={counter.testId} className="n6-sync-counter" data-testid={counter.testId}>
          {t(counter.key, { count: counter.count })}
        </span>
      ))}
      {engine.status.failedCount > 0 && database && scopeKey && (
        <button type="button" className="n6-sync-review" data-testid="sync-held-review" onClick={() => setReviewing(true)}>
          {t('sync.held.review', { count: engine.status.failedCount })}
        </button>
      )}
      {reviewing && database && scopeKey && (
        <HeldOperationsPanel
          database={database}
          scopeKey={scopeKey}
          onClose={() => {
            setReviewing(false);
            void engine.coordinator.refresh();
          }}
        />
      )}
    </div>
  );
}

/** The connectivity banner's sync input. */
export function useEngineSyncIndicators(): BannerSyncInput {
  const { engine, runner } = useSyncProvider();
  return syncIndicatorsOf(runner, engine?.status ?? null);
}
