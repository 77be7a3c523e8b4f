/**
 * A clinic screen's view of the offline engine: whether the web view is
 * online, where reads may come from (the read environment), whether local
 * reads can run, and which write path a change takes — the clinic service
 * online, the offline write context offline, or the older queue on a device
 * that is offline without one.
 */
import { useMemo } from 'react';
import { useWebViewOnline } from '../../../foundation/realtime/useRealtimeChannel';
import { useSession } from '../../../foundation/session/SessionProvider';
import { hasActiveCryptoKey } from '../../../offline/keys/activeKey';
import type { LocalDatabase } from '../../../offline/localDatabase';
import type { ReplicaWriteTarget } from '../../../offline/pending/localEntities';
import type { OlderQueueContext } from '../../../offline/pending/olderClients';
import type { DentalOfflineWriteContext } from '../../../offline/pending/offlineWrite';
import { DENTAL_OFFLINE_NOT_SYNCED, DentalReadError, type DentalReadEnvironment } from '../../../offline/replica/dentalReadPath';
import { useDentalReplica } from '../../../offline/replica/replicaContext';
import { useOfflineRuntime } from '../../../offline/runtime/offlineRuntimeContext';
import type { LocalScopeKey } from '../../../offline/scopeKey';
import { useSyncEngine } from '../../../offline/sync/syncEngineContext';

export interface ClinicDataAccess {
  tenantId: string | null;
  online: boolean;
  /** The scope's data key is unlocked for exactly this scope. */
  cryptoReady: boolean;
  /** Queries run only while this holds: online, or a replica whose key is ready. */
  localReadsEnabled: boolean;
  readEnvironment: DentalReadEnvironment;
  /** The replica online answers are written into, when the device keeps one and its key is ready. */
  replica: ReplicaWriteTarget | null;
  /** Present only offline, when the engine takes new writes and the replica is bootstrapped. */
  offlineWrite: DentalOfflineWriteContext | null;
  /** Offline without a write context but with a replica: the older queue takes identity edits. */
  olderQueue: OlderQueueContext | null;
  /** Asks the replica to fetch an entity type first. */
  promote: (entityType: string) => void;
}

export interface ClinicAccessInputs {
  tenantId: string | null;
  online: boolean;
  database: LocalDatabase | null;
  scopeKey: LocalScopeKey | null;
  cryptoReady: boolean;
  bootstrapComplete: boolean;
  lastSyncAt?: string | null;
  newWritesEnabled: boolean;
  hasPermission: DentalOfflineWriteContext['hasPermission'];
  promote: (entityType: string) => void;
}

/** The access a screen gets from the engine's state (a plain function, for tests). */
export function clinicDataAccess(inputs: ClinicAccessInputs): ClinicDataAccess {
  const { tenantId, online, database, scopeKey, cryptoReady, bootstrapComplete } = inputs;
  const local = database !== null && scopeKey !== null && cryptoReady ? { database, scopeKey } : null;
  const writable = local !== null && tenantId !== null && bootstrapComplete;
  const writeContext: DentalOfflineWriteContext | null =
    writable && !online ? { database: local.database, scopeKey: local.scopeKey, tenantId, hasPermission: inputs.hasPermission } : null;
  return {
    tenantId,
    online,
    cryptoReady,
    localReadsEnabled: online || local !== null,
    readEnvironment: {
      database,
      scopeKey,
      online: () => online,
      mirrorActive: () => bootstrapComplete,
      knownSyncMeta: () => ({ bootstrapComplete, lastSyncAt: inputs.lastSyncAt ?? null }),
    },
    replica: local,
    offlineWrite: writeContext && inputs.newWritesEnabled ? writeContext : null,
    olderQueue: writeContext && !inputs.newWritesEnabled ? { ...writeContext, offlineMirrorActive: () => bootstrapComplete } : null,
    promote: inputs.promote,
  };
}

/** The replica a local read opens; a read without one fails as "not synced" (the screens' not-synced state). */
export function localReplicaOf(access: ClinicDataAccess): { database: LocalDatabase; scopeKey: LocalScopeKey } {
  const { database, scopeKey } = access.readEnvironment;
  if (!database || !scopeKey) throw new DentalReadError(DENTAL_OFFLINE_NOT_SYNCED);
  return { database, scopeKey };
}

const NO_PROMOTION = () => undefined;

export function useClinicDataAccess(): ClinicDataAccess {
  const session = useSession();
  const runtime = useOfflineRuntime();
  const replica = useDentalReplica();
  const engine = useSyncEngine();
  const online = useWebViewOnline();
  const database = runtime?.handle?.database() ?? null;
  const scopeKey = runtime?.scopeKey ?? null;
  const cryptoReady = scopeKey !== null && hasActiveCryptoKey(scopeKey);
  const bootstrapComplete = replica?.bootstrapComplete === true;
  const lastSyncAt = replica?.lastSyncAt ?? null;
  const newWritesEnabled = engine?.newWritesEnabled === true;
  const { can } = session;
  const promote = replica?.promote ?? NO_PROMOTION;
  return useMemo(
    () =>
      clinicDataAccess({
        tenantId: session.selectedTenantId,
        online,
        database,
        scopeKey,
        cryptoReady,
        bootstrapComplete,
        lastSyncAt,
        newWritesEnabled,
        hasPermission: can,
        promote,
      }),
    [session.selectedTenantId, online, database, scopeKey, cryptoReady, bootstrapComplete, lastSyncAt, newWritesEnabled, can, promote],
  );
}
