/**
 * One sync engine (and the older commercial runner) per signed-in scope. The
 * engine exists only while offline sync is enabled and either the current
 * outbox format is switched on or saved dental work still has to be drained;
 * any change of its inputs disposes it before a new one is made.
 */
import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useSession } from '../../foundation/session/SessionProvider';
import { isSyncAllowed } from '../../foundation/session/sessionStateMachine';
import { currentSessionState } from '../../foundation/session/sessionStateStore';
import { decryptOperationPayload } from '../keys/storageHelpers';
import { useOfflineRuntime } from '../runtime/offlineRuntimeContext';
import { busySignals } from './busySignals';
import { createCommercialRunner, type CommercialRunnerSnapshot } from './commercialRunner';
import { hasDentalWorkToDrain } from './drainingDental';
import type { OutboxRecord } from './outboxRecords';
import { createSyncEngine, type SyncEngine, type SyncEngineStatus } from './syncEngine';
import { IDLE_RUNNER, SyncEngineContext, type SyncProviderValue } from './syncEngineContext';
import { canSyncScope, offlineV2Enabled, syncBranchId, syncEnabled } from './syncEngineInputs';
import { createApiSyncTransport, postTelemetry } from './syncTransport';
import { flushOfflineTelemetry } from './offlineTelemetry';
import { RUNTIME_NAME } from '../../foundation/desktop/runtimeDescriptor';
import { createLegacyDentalBridge, flushDentalPendingMutations } from '../pending/olderClients';
import { createDentalMutationReplay } from './dentalMutationReplay';
import { OFFLINE_RUNTIME_PROMOTED_EVENT, PENDING_ENQUEUED_EVENT, SYNC_PUSHED_EVENT } from '../../foundation/events/windowEvents';

const PENDING_TABLE = 'pendingOperations';

function useDraining(active: boolean, check: (() => Promise<boolean>) | null): boolean {
  const [draining, setDraining] = useState(false);
  useEffect(() => {
    if (!active || !check) {
      setDraining(false);
      return;
    }
    let current = true;
    const recheck = () =>
      void check()
        .then((value) => current && setDraining(value))
        .catch(() => undefined);
    recheck();
    window.addEventListener(PENDING_ENQUEUED_EVENT, recheck);
    window.addEventListener(SYNC_PUSHED_EVENT, recheck);
    return () => {
      current = false;
      window.removeEventListener(PENDING_ENQUEUED_EVENT, recheck);
      window.removeEventListener(SYNC_PUSHED_EVENT, recheck);
    };
  }, [active, check]);
  return draining;
}

export function SyncEngineProvider({ children }: { children: ReactNode }) {
  const runtime = useOfflineRuntime();
  const session = useSession();
  const handle = runtime?.handle ?? null;
  const scopeKey = runtime?.scopeKey ?? null;
  const tenantId = session.selectedTenantId;
  const userId = session.state.kind === 'authenticated' ? session.state.user.userId : null;
  const v2Enabled = offlineV2Enabled(session.configuration);
  const branchRef = useRef<string | null>(null);
  branchRef.current = syncBranchId(session.selectedBranchId, session.configuration);

  const drainCheck = useMemo(
    () => (handle && scopeKey ? () => hasDentalWorkToDrain(handle.database(), scopeKey) : null),
    [handle, scopeKey],
  );
  const draining = useDraining(!v2Enabled, drainCheck);
  const [engine, setEngine] = useState<SyncEngine | null>(null);
  const [status, setStatus] = useState<SyncEngineStatus | null>(null);
  const [runner, setRunner] = useState<CommercialRunnerSnapshot>(IDLE_RUNNER);
  const engineRef = useRef<SyncEngine | null>(null);

  useEffect(() => {
    if (!syncEnabled() || !handle || !scopeKey || !tenantId || !userId) return;
    const db = handle.database();
    const engineWanted = v2Enabled || draining;
    const transport = createApiSyncTransport({
      tenantId,
      syncAllowed: () => isSyncAllowed(currentSessionState().session),
      deviceId: () => handle.ensureDeviceId(),
      replaceDeviceId: (deviceId) => handle.replaceDeviceId(deviceId),
      rollbackDrain: !v2Enabled,
    });
    const openPayload = (record: OutboxRecord) => decryptOperationPayload(scopeKey, record.payload, PENDING_TABLE, record.id);
    const legacyDentalFlush = () => flushDentalPendingMutations({ database: db, scopeKey, request: createDentalMutationReplay(tenantId) });
    const legacyBridge = createLegacyDentalBridge({ database: db, scopeKey });
    const created = engineWanted
      ? createSyncEngine({
          database: db,
          scopeKey,
          tenantId,
          userId,
          transport,
          resolveBranchId: () => branchRef.current,
          canSync: () => canSyncScope(handle, scopeKey),
          openPayload,
          legacyDentalFlush,
          legacyBridge,
          onCycleSuccess: async () => {
            await handle.touchSyncComplete();
            // Until the replica's own cycles send it, telemetry goes after the engine's successes (at most every five minutes).
            void flushOfflineTelemetry({ runtime: RUNTIME_NAME, post: postTelemetry(tenantId) });
          },
          onCycleStart: busySignals.beginSync,
          onCycleEnd: busySignals.endSync,
        })
      : null;
    engineRef.current = created;
    setEngine(created);
    const unsubscribeEngine = created?.subscribe(setStatus);
    const detach = created?.attachTriggers({ window, document });
    if (created) {
      setStatus(created.getStatus());
      void created.refresh();
      void created.run('mount');
    }

    const commercial = createCommercialRunner({
      database: db,
      scopeKey,
      tenantId,
      userId,
      transport,
      engine: () => engineRef.current,
      canRun: () => canSyncScope(handle, scopeKey),
      openPayload,
      resolveBranchId: () => branchRef.current,
      touchSyncComplete: () => handle.touchSyncComplete(),
      legacyDentalFlush,
    });
    const unsubscribeRunner = commercial.subscribe(setRunner);
    const runWhenCommercialQueued = () => void commercial.runIfCommercialQueued().catch(() => undefined);
    const onVisible = () => document.visibilityState === 'visible' && runWhenCommercialQueued();
    window.addEventListener('online', runWhenCommercialQueued);
    window.addEventListener(OFFLINE_RUNTIME_PROMOTED_EVENT, runWhenCommercialQueued);
    document.addEventListener('visibilitychange', onVisible);
    runWhenCommercialQueued();
    const countsOnChange = () => void commercial.reloadCounts();
    window.addEventListener(PENDING_ENQUEUED_EVENT, countsOnChange);
    window.addEventListener(SYNC_PUSHED_EVENT, countsOnChange);

    return () => {
      detach?.();
      unsubscribeEngine?.();
      created?.dispose();
      engineRef.current = null;
      unsubscribeRunner();
      window.removeEventListener('online', runWhenCommercialQueued);
      window.removeEventListener(OFFLINE_RUNTIME_PROMOTED_EVENT, runWhenCommercialQueued);
      document.removeEventListener('visibilitychange', onVisible);
      window.removeEventListener(PENDING_ENQUEUED_EVENT, countsOnChange);
      window.removeEventListener(SYNC_PUSHED_EVENT, countsOnChange);
      setEngine(null);
      setStatus(null);
      setRunner(IDLE_RUNNER);
    };
  }, [handle, scopeKey, tenantId, userId, v2Enabled, draining]);

  const value = useMemo<SyncProviderValue>(
    () => ({
      engine:
        engine && status
          ? { coordinator: engine, status, newWritesEnabled: v2Enabled, rollbackSafety: v2Enabled ? 'v2_enabled' : 'draining_v2_pending' }
          : null,
      runner,
    }),
    [engine, status, v2Enabled, runner],
  );
  return <SyncEngineContext.Provider value={value}>{children}</SyncEngineContext.Provider>;
}
