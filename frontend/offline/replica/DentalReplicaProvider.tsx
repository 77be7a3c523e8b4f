/**
 * The dental replica of the signed-in scope: one replica cycle per scope,
 * started by its triggers and by the bootstrap gate, publishing its state to
 * the screens and its applied changes as a window event.
 */
import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { RUNTIME_NAME } from '../../foundation/desktop/runtimeDescriptor';
import { useSession } from '../../foundation/session/SessionProvider';
import { isSyncAllowed } from '../../foundation/session/sessionStateMachine';
import { currentSessionState } from '../../foundation/session/sessionStateStore';
import { hasActiveCryptoKey } from '../keys/activeKey';
import { flushDentalPendingMutations } from '../pending/olderClients';
import { useOfflineRuntime } from '../runtime/offlineRuntimeContext';
import { webViewOffline } from '../runtime/webViewOffline';
import type { DentalSyncState } from '../scopeMetaRow';
import { busySignals } from '../sync/busySignals';
import { createDentalMutationReplay } from '../sync/dentalMutationReplay';
import { flushOfflineTelemetry } from '../sync/offlineTelemetry';
import { useSyncEngine } from '../sync/syncEngineContext';
import { syncEnabled } from '../sync/syncEngineInputs';
import { createApiSyncTransport, postTelemetry } from '../sync/syncTransport';
import { createReplicaApi } from './replicaApi';
import { createReplicaCycle, type ReplicaCycle } from './replicaCycle';
import { DENTAL_SYNC_APPLIED_EVENT, dispatchWindowEvent } from '../../foundation/events/windowEvents';
import { DentalReplicaContext, type DentalReplicaValue } from './replicaContext';
import { getDentalSyncMeta } from './replicaStore';
import { attachReplicaTriggers } from './replicaTriggers';

interface ReplicaView {
  state: DentalSyncState;
  bootstrapComplete: boolean;
  lastSyncAt: string | null;
  lastError: string | null;
}

const NOT_STARTED: ReplicaView = { state: 'NOT_STARTED', bootstrapComplete: false, lastSyncAt: null, lastError: null };

export function DentalReplicaProvider({ children }: { children: ReactNode }) {
  const runtime = useOfflineRuntime();
  const session = useSession();
  const engine = useSyncEngine();
  const engineRef = useRef(engine?.coordinator ?? null);
  engineRef.current = engine?.coordinator ?? null;
  const handle = runtime?.handle ?? null;
  const scopeKey = runtime?.scopeKey ?? null;
  const tenantId = session.selectedTenantId;
  const userId = session.state.kind === 'authenticated' ? session.state.user.userId : null;
  const [cycle, setCycle] = useState<ReplicaCycle | null>(null);
  const [view, setView] = useState<ReplicaView>(NOT_STARTED);

  useEffect(() => {
    if (!syncEnabled() || !handle || !scopeKey || !tenantId || !userId) return;
    const db = handle.database();
    const online = () => !webViewOffline();
    const syncAllowed = () => isSyncAllowed(currentSessionState().session);
    const transport = createApiSyncTransport({
      tenantId,
      syncAllowed,
      deviceId: () => handle.ensureDeviceId(),
      replaceDeviceId: (deviceId) => handle.replaceDeviceId(deviceId),
      rollbackDrain: false,
    });
    const legacyFlush = () => flushDentalPendingMutations({ database: db, scopeKey, request: createDentalMutationReplay(tenantId) });
    const reload = async () => {
      const meta = await getDentalSyncMeta(db, scopeKey);
      return {
        bootstrapComplete: meta.dentalBootstrapComplete === true,
        lastSyncAt: meta.dentalLastSyncAt ?? null,
      };
    };
    const created = createReplicaCycle({
      database: db,
      scopeKey,
      tenantId,
      api: createReplicaApi(tenantId),
      ensureDevice: () => transport.ensureDevice(),
      engine: () => engineRef.current,
      canRun: () => handle.activeScopeKey() === scopeKey && hasActiveCryptoKey(scopeKey),
      online,
      syncAllowed,
      legacyFlush: () => (engineRef.current ? Promise.resolve({ flushed: 0, failed: 0 }) : legacyFlush()),
      onState: (state, error) => void reload().then((meta) => setView({ state, lastError: error, ...meta })),
      dispatchApplied: (detail) => dispatchWindowEvent(DENTAL_SYNC_APPLIED_EVENT, detail),
      flushTelemetry: () => flushOfflineTelemetry({ runtime: RUNTIME_NAME, post: postTelemetry(tenantId) }),
    });
    const wrapped: ReplicaCycle = {
      ...created,
      run: async () => {
        busySignals.beginSync();
        try {
          await created.run();
        } finally {
          busySignals.endSync();
        }
      },
    };
    setCycle(wrapped);
    void getDentalSyncMeta(db, scopeKey).then((meta) => {
      const stored = meta.dentalSyncState ?? 'NOT_STARTED';
      const shown = !online() && (stored === 'READY' || stored === 'BOOTSTRAPPING') ? 'OFFLINE' : stored;
      setView({ state: shown, bootstrapComplete: meta.dentalBootstrapComplete === true, lastSyncAt: meta.dentalLastSyncAt ?? null, lastError: meta.dentalLastError ?? null });
    });
    const detach = attachReplicaTriggers({
      cycle: wrapped,
      tenantId,
      online,
      beforeCycle: () => (engineRef.current || !online() || !syncAllowed() || !hasActiveCryptoKey(scopeKey) ? Promise.resolve() : legacyFlush()),
    });
    return () => {
      detach();
      setCycle(null);
      setView(NOT_STARTED);
    };
  }, [handle, scopeKey, tenantId, userId]);

  const value = useMemo<DentalReplicaValue | null>(
    () =>
      cycle
        ? { ...view, promote: cycle.promote, runDentalSync: cycle.run, notifyRemoteChange: cycle.notifyRemoteChange }
        : null,
    [cycle, view],
  );
  return <DentalReplicaContext.Provider value={value}>{children}</DentalReplicaContext.Provider>;
}
