import { brandImages } from '../theme/brandImages';
import { ConnectivityBanner } from './ConnectivityBanner';
import { shellParts } from './shellParts';

/** The top bar: context on one side (brand on phones, the clinic's name), tools on the other. */
export function TopBar({
  desktop,
  tenantDisplayName,
  showNotifications,
}: {
  desktop: boolean;
  tenantDisplayName: string | null;
  showNotifications: boolean;
}) {
  const { SyncStatus, NotificationTrigger } = shellParts();
  return (
    <header className="n6-topbar">
      <div className="n6-topbar-context">
        {!desktop && <img src={brandImages('light').mark} alt="" width={28} height={28} />}
        {tenantDisplayName && (
          <span className="n6-topbar-tenant" data-testid="shell-tenant-name">
            {tenantDisplayName}
          </span>
        )}
      </div>
      <div className="n6-topbar-tools">
        <ConnectivityBanner />
        {SyncStatus && <SyncStatus />}
        {showNotifications && NotificationTrigger && <NotificationTrigger />}
      </div>
    </header>
  );
}
