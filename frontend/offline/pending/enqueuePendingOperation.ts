/**
 * Enqueueing one dental operation: a new UUIDv7 operation id unless one is
 * given, the payload sealed as a version 2 envelope bound to the outbox row
 * (required unless told otherwise: without the key nothing is written), then
 * the sequence number, clock stamp and record in one transaction, with any
 * work that must be written with the record.
 */
import { keyModuleCipher } from '../keys/keyModuleCipher';
import type { LocalDatabase } from '../localDatabase';
import type { KeyValueStorage } from '../localStorageKeys';
import type { OperationPayloadCipher } from '../payloadCipher';
import type { LocalScopeKey } from '../scopeKey';
import { createUuidV7 } from '../uuidV7';
import type { DentalSyncOperationKind } from './operationKinds';
import type { OfflineOperationEnvelope, PendingOperationRecord } from './pendingOperationRecord';
import { storeNewPendingOperation, type SameTransactionWork } from './pendingOperationStore';

export interface EnqueuePendingOperationInput {
  scopeKey: LocalScopeKey;
  kind: DentalSyncOperationKind;
  branchId: string;
  envelope: OfflineOperationEnvelope;
  entityType: string;
  entityId: string;
  payload: unknown;
  dependsOn?: readonly string[];
  baseFields?: readonly string[];
  operationId?: string;
  /** Default true: fail with "Encryption key is not active for this scope" when the key is not active. */
  requireEncryption?: boolean;
}

export interface EnqueueEnvironment {
  /** The key module unless told (tests). */
  cipher?: OperationPayloadCipher;
  storage?: KeyValueStorage | null;
  clockMs?: () => number;
}

export function enqueuePendingOperation(
  db: LocalDatabase,
  input: EnqueuePendingOperationInput,
  environment: EnqueueEnvironment = {},
  alongside: SameTransactionWork | null = null,
): Promise<PendingOperationRecord> {
  return storeNewPendingOperation(
    db,
    {
      scopeKey: input.scopeKey,
      operationId: input.operationId ?? createUuidV7(),
      kind: input.kind,
      branchId: input.branchId,
      envelope: input.envelope,
      payload: input.payload,
      requireEncryption: input.requireEncryption ?? true,
      dental: {
        entityType: input.entityType,
        entityId: input.entityId,
        dependsOn: input.dependsOn ?? [],
        ...(input.baseFields === undefined ? {} : { baseFields: input.baseFields }),
      },
    },
    { cipher: environment.cipher ?? keyModuleCipher, storage: environment.storage, clockMs: environment.clockMs },
    alongside,
  );
}
