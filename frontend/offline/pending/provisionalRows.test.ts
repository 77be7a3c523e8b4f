import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { clearActiveCryptoKey } from '../keys/activeKey';
import type { LocalDatabase } from '../localDatabase';
import { readEntity, upsertLocalEntity } from './localEntities';
import { writeOffline, type DentalOfflineWriteContext } from './offlineWrite';
import { removeSettledProvisionalRows, writeProvisionalRow } from './provisionalRows';
import { sealedProvisionalPut } from './replicaChanges';
import { SCOPE, activateScopeKey, openScopedDatabase, testWriteContext } from './testPendingEnvironment';
import { createUuidV7 } from '../uuidV7';

const ITEM = '0190e000-0000-7000-8000-0000000000a1';

let db: LocalDatabase;
let context: DentalOfflineWriteContext;
beforeEach(async () => {
  db = await openScopedDatabase();
  await activateScopeKey();
  context = testWriteContext(db);
});
afterEach(() => {
  clearActiveCryptoKey();
  db.close();
});

/**
 * What a stock adjustment writer does for a "decrease" of 3: it chooses the operation's id, seals a
 * provisional movement of −3 under it, and writes both in one transaction.
 */
async function adjustDown(quantity: number): Promise<{ operationId: string; movementId: string }> {
  const body = { itemId: ITEM, kind: 'decrease', quantity: String(quantity), note: 'count' };
  const operationId = createUuidV7();
  const movementId = createUuidV7();
  const movement = await sealedProvisionalPut(context, operationId, 'dentalInventoryMovements', 'inventory_movement', movementId, {
    id: movementId,
    itemId: ITEM,
    quantityDelta: String(-quantity),
    movementType: 'adjustment_decrease',
  });
  const record = await writeOffline(context, { kind: 'dental.inventory.adjust', entityType: 'inventory_item', entityId: ITEM, payload: { body }, operationId }, [movement]);
  return { operationId: record.id, movementId };
}

const provisionalFlag = async () => (await db.scopeMeta.get(SCOPE))?.dentalProvisionalRows;

describe('provisional rows', () => {
  it('carry their operation and set the scope flag', async () => {
    expect(await provisionalFlag()).toBeUndefined();
    const { operationId, movementId } = await adjustDown(3);
    expect(await readEntity(context, 'dentalInventoryMovements', movementId)).toMatchObject({
      quantityDelta: '-3',
      provisional: true,
      _pendingOperationId: operationId,
      entityType: 'inventory_movement',
    });
    expect(await provisionalFlag()).toBe(true);
  });

  it('stay while their operation is queued, and go once it has left the outbox after a complete pull', async () => {
    const first = await adjustDown(3);
    const second = await adjustDown(1);
    await upsertLocalEntity(context, 'dentalInventoryMovements', 'inventory_movement', 'service-movement', { id: 'service-movement', quantityDelta: '5' });

    expect(await removeSettledProvisionalRows(db, SCOPE)).toBe(0);
    expect(await db.dentalInventoryMovements.count()).toBe(3);

    await db.pendingOperations.delete(first.operationId); // accepted by the service
    expect(await removeSettledProvisionalRows(db, SCOPE)).toBe(1);
    expect(await readEntity(context, 'dentalInventoryMovements', first.movementId)).toBeNull();
    expect(await provisionalFlag()).toBe(true);

    await db.pendingOperations.delete(second.operationId);
    expect(await removeSettledProvisionalRows(db, SCOPE)).toBe(1);
    expect(await provisionalFlag()).toBe(false);
    expect(await readEntity(context, 'dentalInventoryMovements', 'service-movement')).toMatchObject({ quantityDelta: '5' });
  });

  it('keep their mark when a writer rewrites them, so the clean-up still finds them', async () => {
    const { operationId } = await adjustDown(2);
    const itemRecord = await writeOffline(context, { kind: 'dental.inventory_item.create', entityType: 'inventory_item', entityId: ITEM, payload: {} }, []);
    await writeProvisionalRow(context, itemRecord.id, 'dentalInventoryItems', 'inventory_item', ITEM, { id: ITEM, name: 'Gloves', quantityOnHand: '0' });
    const item = await readEntity(context, 'dentalInventoryItems', ITEM);
    await upsertLocalEntity(context, 'dentalInventoryItems', 'inventory_item', ITEM, { ...item, name: 'Nitrile gloves' });

    await db.pendingOperations.bulkDelete([operationId, itemRecord.id]);
    expect(await removeSettledProvisionalRows(db, SCOPE)).toBe(2);
    expect(await db.dentalInventoryItems.count()).toBe(0);
  });

  it('are left alone while the scope has none flagged', async () => {
    const { operationId } = await adjustDown(3);
    await db.pendingOperations.delete(operationId);
    await db.scopeMeta.update(SCOPE, { dentalProvisionalRows: false });
    expect(await removeSettledProvisionalRows(db, SCOPE)).toBe(0);
    expect(await db.dentalInventoryMovements.count()).toBe(1);
  });
});
