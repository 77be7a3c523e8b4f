/**
 * What every clinic area's offline writer does the same way: the key and the
 * permission checked first, the body read with the service's checks (a body
 * they refuse is "VALIDATION_ERROR"), the operation queued with the replica
 * changes sealed for it in one transaction (writeOffline), its entity type
 * from the kinds table and waiting for what is still queued for the entities
 * it names; and the replica kept in step with the service's online answers.
 */
import { hasActiveCryptoKey } from '../../../offline/keys/activeKey';
import { removeLocalEntity, upsertLocalEntity, type ReplicaWriteTarget } from '../../../offline/pending/localEntities';
import { DentalOfflineWriteError, requireOfflineKey, requirePermission, writeOffline, type DentalOfflineWriteContext } from '../../../offline/pending/offlineWrite';
import { dentalKindRow, type DentalSyncOperationKind } from '../../../offline/pending/operationKinds';
import { pendingOperationIdsFor } from '../../../offline/pending/pendingDependencies';
import type { ReplicaChange } from '../../../offline/pending/replicaChanges';
import type { DentalTable } from '../../../offline/pending/replicaRows';
import type { Permission } from '../../../foundation/permissions/permissionStrings';

/** A writer's first steps: the scope's key must be active, then the permission held. */
export function startOfflineWrite(context: DentalOfflineWriteContext, permission: Permission): void {
  requireOfflineKey(context);
  requirePermission(context, permission);
}

/** The body as the request's schema reads it; a body it refuses is refused as the service refuses it. */
export function validatedBody<T>(parse: () => T): T {
  try {
    return parse();
  } catch {
    throw new DentalOfflineWriteError('VALIDATION_ERROR');
  }
}

/** The time a writer stamps on the rows it changes. */
export function writeTimeOf(context: DentalOfflineWriteContext): string {
  return (context.now?.() ?? new Date()).toISOString();
}

export interface AreaOperation {
  kind: DentalSyncOperationKind;
  entityId: string;
  payload: unknown;
  /** The operation waits for the queued operations of these kinds on these entities. */
  waitsFor?: { entityIds: readonly string[]; kinds: ReadonlySet<string> };
  baseFields?: readonly string[];
  /** The operation's id, when the writer needed it before queueing (a provisional row names it). */
  operationId?: string;
}

/** Queues the operation and writes the replica changes with it, in one transaction. */
export async function queueAreaChange(context: DentalOfflineWriteContext, operation: AreaOperation, replica: readonly ReplicaChange[]): Promise<void> {
  const { kind, entityId, payload, waitsFor, baseFields, operationId } = operation;
  const dependsOn = waitsFor ? await pendingOperationIdsFor(context.database, context.scopeKey, [...waitsFor.entityIds], waitsFor.kinds) : [];
  const input = { kind, entityType: dentalKindRow(kind).entityType, entityId, payload, dependsOn, ...(baseFields ? { baseFields } : {}), ...(operationId ? { operationId } : {}) };
  await writeOffline(context, input, replica);
}

/** Writes a record the service returned into the replica; a failure is ignored (the next pull brings it). */
export async function keepOnlineRow(target: ReplicaWriteTarget | null, table: DentalTable, entityType: string, entityId: string, row: Record<string, unknown>): Promise<void> {
  if (!target || !hasActiveCryptoKey(target.scopeKey)) return;
  await upsertLocalEntity(target, table, entityType, entityId, row).catch(() => undefined);
}

/** Removes a record the service deleted from the replica; a failure is ignored (the next pull removes it). */
export async function forgetOnlineRow(target: ReplicaWriteTarget | null, forget: (target: ReplicaWriteTarget) => Promise<unknown>): Promise<void> {
  if (!target || !hasActiveCryptoKey(target.scopeKey)) return;
  await forget(target).catch(() => undefined);
}

/** `forgetOnlineRow` of one row of `table`. */
export function forgetOnlineEntity(target: ReplicaWriteTarget | null, table: DentalTable, entityId: string): Promise<void> {
  return forgetOnlineRow(target, (replica) => removeLocalEntity(replica, table, entityId));
}
