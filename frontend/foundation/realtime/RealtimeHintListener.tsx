/**
 * The signed-in runtime's realtime hint listener: while offline sync runs
 * for the workspace it holds the tenant's channel and announces dental
 * changes as the window event `n6:dental-changes`, which the dental
 * replica turns into a pull.
 */
import type { ComponentType, ReactNode } from 'react';
import { syncEnabled } from '../../offline/sync/syncEngineInputs';
import { useOfflineRuntime } from '../../offline/runtime/offlineRuntimeContext';
import { useSession } from '../session/SessionProvider';
import { handleRealtimeHint } from './realtimeHints';
import { useRealtimeChannel } from './useRealtimeChannel';

export function RealtimeHintListener({ enabled, tenantId }: { enabled: boolean; tenantId: string | null }) {
  useRealtimeChannel({ enabled, tenantId, onMessage: (message) => tenantId && handleRealtimeHint(tenantId, message) });
  return null;
}

/** Enabled while offline sync is on and the offline runtime holds a scope for the selected tenant. */
function OfflineSyncHints() {
  const runtime = useOfflineRuntime();
  const { selectedTenantId } = useSession();
  const active = syncEnabled() && runtime?.handle != null && runtime.scopeKey !== null;
  return <RealtimeHintListener enabled={active} tenantId={selectedTenantId} />;
}

/** The offline runtime with the hint listener inside it (where the offline runtime's state is known). */
export function withRealtimeHints(Runtime: ComponentType<{ children: ReactNode }>): ComponentType<{ children: ReactNode }> {
  function RuntimeWithRealtimeHints({ children }: { children: ReactNode }) {
    return (
      <Runtime>
        <OfflineSyncHints />
        {children}
      </Runtime>
    );
  }
  return RuntimeWithRealtimeHints;
}
