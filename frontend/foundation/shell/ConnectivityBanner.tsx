import { CloudExclamationPoint, RefreshCw, Wifi, WifiOff, type LucideIcon } from 'lucide-react';
import { useTranslate } from '../i18n/LocaleContext';
import { statusColors } from '../theme/statusPalette';
import { CONNECTIVITY_DISPLAY, connectivityOf, type Connectivity } from './connectivityState';
import { useSyncIndicators } from './shellParts';
import { useOnline } from './useOnline';

const CONNECTIVITY_ICONS: Readonly<Record<Connectivity, LucideIcon>> = {
  offline: WifiOff,
  sync_failed: CloudExclamationPoint,
  syncing: RefreshCw,
  online: Wifi,
};

/** Online or offline now, and the sync engine's state once it runs; the pending count beside it. */
export function ConnectivityBanner() {
  const t = useTranslate();
  const online = useOnline();
  const sync = useSyncIndicators();
  const connectivity = connectivityOf(online, sync);
  const { labelKey, tone } = CONNECTIVITY_DISPLAY[connectivity];
  const colors = statusColors('light', tone);
  const Icon = CONNECTIVITY_ICONS[connectivity];
  return (
    <div className="n6-connectivity">
      <span
        className="n6-status-pill"
        data-testid="connectivity-banner"
        data-connectivity={connectivity}
        role="status"
        style={{ color: colors.text, backgroundColor: colors.background, borderColor: colors.border }}
      >
        <Icon size={14} strokeWidth={2} aria-hidden="true" />
        {t(labelKey)}
      </span>
      {sync.pendingCount > 0 && (
        <span className="n6-pending-sync" data-testid="pending-sync">
          {t('shell.pendingSync', { count: sync.pendingCount })}
        </span>
      )}
    </div>
  );
}
