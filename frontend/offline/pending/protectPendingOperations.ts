/**
 * Sealing the payloads that the older online queue stored in the clear: the
 * five older-queue kinds, in the outbox and in the copies preserved across
 * upgrades, each as a version 2 envelope bound to its operation's outbox row.
 * Payloads are sealed outside the write; the write puts a payload back only
 * where the stored one is still in the clear, so nothing written meanwhile is
 * overwritten.
 */
import { encryptPayloadV2, isEncryptedPayload } from '../keys/payloadEnvelope';
import { requireCrypto } from '../keys/storageHelpers';
import type { LocalDatabase } from '../localDatabase';
import type { LocalScopeKey } from '../scopeKey';
import { isDentalSafeQueueKind } from './operationKinds';
import { PENDING_OPERATIONS_TABLE } from './pendingOperationRecord';

function needsSealing(operation: Readonly<Record<string, unknown>>): boolean {
  return isDentalSafeQueueKind(operation.kind) && !isEncryptedPayload(operation.payload);
}

interface Sealed {
  /** The plaintext that was sealed, as JSON: the write goes ahead only while the stored payload is still this. */
  plainJson: string;
  payload: unknown;
}

/** True while the stored operation still holds the plaintext that was sealed. */
function unchanged(operation: Readonly<Record<string, unknown>>, sealed: Sealed): boolean {
  return needsSealing(operation) && JSON.stringify(operation.payload) === sealed.plainJson;
}

/** Seals the scope's plaintext older-queue payloads; returns how many it changed. Needs the scope's key. */
export async function protectDentalPendingOperationsForScope(db: LocalDatabase, scopeKey: LocalScopeKey): Promise<number> {
  requireCrypto(scopeKey);
  const seal = async (operationId: string, payload: unknown): Promise<Sealed> => ({
    plainJson: JSON.stringify(payload),
    payload: await encryptPayloadV2(scopeKey, payload, PENDING_OPERATIONS_TABLE, operationId),
  });

  const outbox = await db.pendingOperations.where('scopeKey').equals(scopeKey).filter(needsSealing).toArray();
  const sealedOutbox = new Map<string, Sealed>();
  for (const operation of outbox) sealedOutbox.set(operation.id, await seal(operation.id, operation.payload));

  const preserved = await db.migrationRecovery
    .where('scopeKey')
    .equals(scopeKey)
    .filter((copy) => needsSealing(copy.operation))
    .toArray();
  const sealedCopies = new Map<number, Sealed>();
  for (const copy of preserved) sealedCopies.set(copy.id as number, await seal(copy.operation.id, copy.operation.payload));

  if (sealedOutbox.size === 0 && sealedCopies.size === 0) return 0;
  return db.transaction('rw', [db.pendingOperations, db.migrationRecovery], async () => {
    let changed = 0;
    for (const [id, sealed] of sealedOutbox) {
      const stored = await db.pendingOperations.get(id);
      if (!stored || !unchanged(stored, sealed)) continue;
      await db.pendingOperations.put({ ...stored, payload: sealed.payload });
      changed += 1;
    }
    for (const [id, sealed] of sealedCopies) {
      const stored = await db.migrationRecovery.get(id);
      if (!stored || !unchanged(stored.operation, sealed)) continue;
      await db.migrationRecovery.put({ ...stored, operation: { ...stored.operation, payload: sealed.payload } });
      changed += 1;
    }
    return changed;
  });
}
