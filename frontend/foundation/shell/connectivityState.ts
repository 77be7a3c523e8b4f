/** What the connectivity banner says, from the network and the sync engine. */
import type { MessageKey } from '../i18n/messageKeys';
import type { StatusTone } from '../theme/statusPalette';
import type { SyncIndicators } from './shellParts';

export type Connectivity = 'offline' | 'sync_failed' | 'syncing' | 'online';

export function connectivityOf(online: boolean, sync: SyncIndicators): Connectivity {
  if (!online) return 'offline';
  if (sync.failed) return 'sync_failed';
  return sync.syncing ? 'syncing' : 'online';
}

export const CONNECTIVITY_DISPLAY: Readonly<Record<Connectivity, { labelKey: MessageKey; tone: StatusTone }>> = {
  offline: { labelKey: 'connectivity.offline', tone: 'danger' },
  sync_failed: { labelKey: 'connectivity.syncFailed', tone: 'warning' },
  syncing: { labelKey: 'connectivity.syncing', tone: 'warning' },
  online: { labelKey: 'connectivity.online', tone: 'success' },
};
