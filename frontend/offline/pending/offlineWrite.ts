/**
 * The offline write context and the steps every offline writer takes:
 * require the key, check the permission, (read and check the replica), seal
 * the replica rows it changes (replicaChanges.ts), then write the operation
 * and those rows in one transaction: a crash leaves both or neither, never a
 * queued change without its local row or a local row without its change.
 *
 * The context exists only while the web view has no network, the sync engine
 * offers new writes, the scope's key is active, the replica is bootstrapped and
 * a tenant is selected; online, screens call the clinic service directly.
 */
import { ERROR_CODES } from '../../foundation/contract/errorCodeContract';
import { KeyError } from '../keys/keyErrors';
import { keyModuleCipher } from '../keys/keyModuleCipher';
import type { Permission } from '../../foundation/permissions/permissionStrings';
import { PLACEHOLDER_BRANCH_ID, PLACEHOLDER_POLICY_LEASE_ID } from '../fixedIds';
import type { LocalDatabase } from '../localDatabase';
import type { LocalScopeKey } from '../scopeKey';
import { enqueuePendingOperation, type EnqueueEnvironment } from './enqueuePendingOperation';
import type { DentalSyncOperationKind } from './operationKinds';
import { dispatchPendingEnqueued } from './pendingEvents';
import type { OfflineOperationEnvelope, PendingOperationRecord } from './pendingOperationRecord';
import { applyReplicaChanges, replicaChangeTables, type ReplicaChange } from './replicaChanges';

export interface DentalOfflineWriteContext {
  database: LocalDatabase;
  scopeKey: LocalScopeKey;
  tenantId: string;
  /** The session's permission check; without one every permission is allowed. */
  hasPermission?: (permission: Permission) => boolean;
  /** Where "n6:pending-enqueued" is dispatched; the web view's window unless told. */
  events?: EventTarget | null;
  /** The current time; `new Date()` unless told. */
  now?: () => Date;
  /** Key module, local-storage mirror and clock for the enqueue; the real ones unless told (tests). */
  enqueueEnvironment?: EnqueueEnvironment;
}

/**
 * The code of an offline writer's refusal: a code of contract/errorCodes.json
 * with which the service refuses a pushed operation ("rejected"), so the
 * offline refusal and the service's later one read the same. A clinic area adds
 * its refusal codes to the contract, not here.
 */
export type DentalOfflineWriteCode = string;

const OFFLINE_REFUSAL_CODES: ReadonlySet<string> = new Set(ERROR_CODES.filter((entry) => entry.pushOutcome === 'rejected').map((entry) => entry.code));

/** Whether `code` may be an offline writer's refusal (see DentalOfflineWriteCode). */
export function isOfflineRefusalCode(code: string): boolean {
  return OFFLINE_REFUSAL_CODES.has(code);
}

export class DentalOfflineWriteError extends Error {
  readonly code: DentalOfflineWriteCode;
  constructor(code: DentalOfflineWriteCode, message: string = code) {
    if (!isOfflineRefusalCode(code)) throw new Error(`${code} is not a refusal of pushed operations in contract/errorCodes.json`);
    super(message);
    this.name = 'DentalOfflineWriteError';
    this.code = code;
  }
}

export function isDentalOfflineWriteError(error: unknown): error is DentalOfflineWriteError {
  return error instanceof DentalOfflineWriteError;
}

/** Fails with "CRYPTO_NOT_READY" unless the scope's key is active: the writers' first step. */
export function requireOfflineKey(context: DentalOfflineWriteContext): void {
  const cipher = context.enqueueEnvironment?.cipher ?? keyModuleCipher;
  if (!cipher.hasActiveKey(context.scopeKey)) throw new KeyError('CRYPTO_NOT_READY');
}

/** Fails with "PERMISSION_DENIED" when the context's permission check says no. */
export function requirePermission(context: DentalOfflineWriteContext, permission: Permission): void {
  if (context.hasPermission && !context.hasPermission(permission)) throw new DentalOfflineWriteError('PERMISSION_DENIED');
}

export interface OfflineWriteInput {
  kind: DentalSyncOperationKind;
  entityType: string;
  entityId: string;
  payload: unknown;
  dependsOn?: readonly string[];
  baseFields?: readonly string[];
  /** A writer that needs the operation id before enqueueing may choose it (a UUIDv7). */
  operationId?: string;
}

/** The envelope of a locally created dental operation; the engine puts the real lease in on push. */
export function localOperationEnvelope(now: Date): OfflineOperationEnvelope {
  return { policyLeaseId: PLACEHOLDER_POLICY_LEASE_ID, configVersion: 1, rulesetVersion: 1, clientCreatedAt: now.toISOString() };
}

/**
 * Writes an offline change: the operation (placeholder branch, local envelope,
 * each dependency once, none left out altogether, encryption required) and the
 * replica changes, sealed beforehand, in one transaction; then tells the
 * window "n6:pending-enqueued".
 */
export async function writeOffline(
  context: DentalOfflineWriteContext,
  input: OfflineWriteInput,
  replicaChanges: readonly ReplicaChange[],
): Promise<PendingOperationRecord> {
  const now = context.now?.() ?? new Date();
  const dependsOn = [...new Set(input.dependsOn ?? [])];
  const record = await enqueuePendingOperation(
    context.database,
    {
      scopeKey: context.scopeKey,
      kind: input.kind,
      branchId: PLACEHOLDER_BRANCH_ID,
      envelope: localOperationEnvelope(now),
      entityType: input.entityType,
      entityId: input.entityId,
      payload: input.payload,
      ...(dependsOn.length > 0 ? { dependsOn } : {}),
      ...(input.baseFields === undefined ? {} : { baseFields: input.baseFields }),
      ...(input.operationId === undefined ? {} : { operationId: input.operationId }),
      requireEncryption: true,
    },
    context.enqueueEnvironment,
    { tables: replicaChangeTables(replicaChanges), run: () => applyReplicaChanges(context.database, replicaChanges) },
  );
  dispatchPendingEnqueued(context.scopeKey, context.events);
  return record;
}
