/** The scope metadata row: one per tenant and user, readable before the data key is unlocked. */
import type { LocalScopeKey } from './scopeKey';

export type CommercialSyncState = 'idle' | 'syncing' | 'failed' | 'attention_required';
export type DentalSyncState = 'NOT_STARTED' | 'BOOTSTRAPPING' | 'READY' | 'SYNCING' | 'OFFLINE' | 'ERROR';
export type KeyMigration = 'reset-created' | 'migrated';
export type DentalPatientScope = 'own' | 'all';

/** Fields every row has from its creation (activation of the scope). */
export interface ScopeMetaBase {
  scopeKey: LocalScopeKey;
  tenantId: string;
  userId: string;
  lastSyncAt: string | null;
  storageUsageBytes: number;
  recoveryMessage: string | null;
  pendingLossMessage: string | null;
  schemaVersion: number;
  deviceId: string | null;
  nextSequenceNumber: number;
  syncCursor: string | null;
  syncState: CommercialSyncState;
  dentalSyncCursor: string | null;
  dentalBootstrapComplete: boolean;
  dentalSyncState: DentalSyncState;
  dentalLastSyncAt: string | null;
  dentalLastError: string | null;
}

/** Fields absent until first written (or until an upgrade back-fills them). */
export interface ScopeMetaLater {
  hlcLast: string | null;
  trustedServerTimeMs: number | null;
  trustedMonotonicAnchor: null;
  pullWatermark: null;
  offlineRuntimeVersion: null;
  keyEnvelopeV1: string;
  keyMigration: KeyMigration;
  dentalPatientScope: DentalPatientScope;
  dentalReplicaVersion: number | null;
  dentalFileReplicaVersion: number | null;
  dentalReplicaRefreshRequired: boolean;
  dentalProvisionalRows: boolean;
  /** The install state's values belong to the offline install module. */
  offlineInstallState: string;
  offlineSnapshotVerifiedAt: string | null;
  offlineCapabilityJson: string | null;
  offlineWorkspaceSnapshotJson: string | null;
  offlineScopeFingerprint: string | null;
  offlineActiveSnapshotId: string | null;
  offlineStagingId: string | null;
  offlineCheckpointJson: string | null;
  offlineSnapshotVersion: number | null;
  offlineChunkHashesJson: string | null;
  offlineHealthDegraded: boolean;
  offlineHighestTrustedTimeMs: number | null;
  replicaReadyAt: string | null;
  offlineBlobsSealedAt: string | null;
  offlineUnlockSalt: string | null;
  offlineUnlockWrappedDek: string | null;
  offlineUnlockKdfJson: string | null;
  clinicBinaryDownloadJson: string | null;
}

export type ScopeMetaRow = ScopeMetaBase & Partial<ScopeMetaLater>;

/** What a caller may change: everything but the identity. */
export type ScopeMetaChanges = Partial<Omit<ScopeMetaBase, 'scopeKey' | 'tenantId' | 'userId'> & ScopeMetaLater>;
