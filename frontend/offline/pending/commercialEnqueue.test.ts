import { afterEach, describe, expect, it } from 'vitest';
import { openLocalDatabase, type LocalDatabaseHandle } from '../localDatabaseHandle';
import { isolatedIndexedDb } from '../testDatabase';
import { markingCipher, type MarkingCipher } from '../testLocalEnvironment';
import { buildOfflineSalePayload, type RecordSaleInput } from './commercialEnqueue';
import { asPendingOperationRecord } from './pendingOperationRecord';
import { readPayload } from './pendingOperationStore';
import { SCOPE } from './testPendingEnvironment';

const BRANCH = '0190f000-0000-7000-8000-000000000001';
const PRODUCT = '0190f000-0000-7000-8000-0000000000aa';
const VARIANT = '0190f000-0000-7000-8000-0000000000bb';
const ENVELOPE = { policyLeaseId: '0190f000-0000-4000-8000-0000000000cc', configVersion: 1, rulesetVersion: 1, clientCreatedAt: '2026-03-01T09:00:00.000Z' };

const handles: LocalDatabaseHandle[] = [];
afterEach(async () => {
  for (const handle of handles.splice(0)) await handle.close();
});

async function openHandle(options: { offline?: boolean; keyActive?: boolean } = {}): Promise<{ handle: LocalDatabaseHandle; cipher: MarkingCipher }> {
  const cipher = markingCipher(options.keyActive === false ? null : SCOPE);
  const handle = await openLocalDatabase({ cipher, storage: null, storageManager: null, dexie: isolatedIndexedDb(), isOffline: () => options.offline === true });
  handles.push(handle);
  await handle.setActiveScope(SCOPE);
  return { handle, cipher };
}

function sale(): RecordSaleInput {
  return {
    branchId: BRANCH,
    envelope: ENVELOPE,
    payload: buildOfflineSalePayload({
      branchId: BRANCH,
      totalMinor: '2400',
      taxMinor: '0',
      paymentMinor: '2400',
      lines: [{ productId: PRODUCT, quantityScaled: '2500000', unitPriceMinor: '1000', lineTotalMinor: '2400' }],
    }),
  };
}

describe('recording a sale', () => {
  it('fills the sale reference and defaults', () => {
    const payload = sale().payload;
    expect(payload.offlineRef).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-7/);
    expect(payload).toMatchObject({ documentType: 'sale', partyId: null, currency: 'ILS', paymentMethod: 'cash' });
    expect(buildOfflineSalePayload({ ...payload, documentType: 'purchase' }).documentType).toBe('purchase');
  });

  it('queues it under its reference with a sealed payload and no clock, dependencies or entity', async () => {
    const { handle, cipher } = await openHandle();
    const input = sale();
    const first = await handle.recordSale(input);
    const second = await handle.recordSale(sale());

    expect(first).toMatchObject({
      id: input.payload.offlineRef,
      idempotencyKey: input.payload.offlineRef,
      kind: 'commercial.document.create',
      branchId: BRANCH,
      envelope: ENVELOPE,
      clientCreatedAt: ENVELOPE.clientCreatedAt,
      status: 'pending',
      sequenceNumber: 1,
      opVersion: 2,
    });
    expect(second.sequenceNumber).toBe(2);
    for (const field of ['hlc', 'dependsOn', 'entityType', 'entityId']) expect(first).not.toHaveProperty(field);
    const [stored] = await handle.listPending();
    expect(stored?.payload).toMatchObject({ sealedFor: SCOPE, table: 'pendingOperations', rowKey: input.payload.offlineRef });
    expect(await readPayload(cipher, asPendingOperationRecord(stored!))).toEqual(input.payload);
  });

  it.each<[string, { offline?: boolean; keyActive?: boolean }, string]>([
    ['offline', { offline: true }, 'NETWORK_UNAVAILABLE'],
    ['without the key', { keyActive: false }, 'CRYPTO_NOT_READY'],
  ])('refuses %s, writing nothing', async (_case, options, code) => {
    const { handle } = await openHandle(options);
    await expect(handle.recordSale(sale())).rejects.toMatchObject({ code });
    expect(await handle.listPending()).toEqual([]);
  });

  it.each<[string, (input: RecordSaleInput) => unknown]>([
    ['a sale without lines', (input) => ({ ...input, payload: { ...input.payload, lines: [] } })],
    ['a negative total', (input) => ({ ...input, payload: { ...input.payload, totalMinor: '-1' } })],
    ['an envelope without a lease', (input) => ({ ...input, envelope: { ...ENVELOPE, policyLeaseId: '' } })],
  ])('refuses %s as invalid', async (_case, change) => {
    const { handle } = await openHandle();
    await expect(handle.recordSale(change(sale()) as RecordSaleInput)).rejects.toThrow(/^VALIDATION_ERROR/);
    expect(await handle.listPending()).toEqual([]);
  });
});

describe('recording a stock movement', () => {
  it('queues it under a new reference when it has none', async () => {
    const { handle } = await openHandle();
    const record = await handle.recordInventoryMovement({
      branchId: BRANCH,
      envelope: ENVELOPE,
      payload: { branchId: BRANCH, productId: PRODUCT, variantId: VARIANT, quantityDelta: '-20000', movementType: 'write_off', reason: 'broken' },
    });
    expect(record).toMatchObject({ kind: 'inventory.movement.recorded', idempotencyKey: record.id });
    expect(record.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-7/);
    await expect(
      handle.recordInventoryMovement({
        branchId: BRANCH,
        envelope: ENVELOPE,
        payload: { branchId: BRANCH, productId: PRODUCT, variantId: null, quantityDelta: '1.5', movementType: 'adjustment' },
      }),
    ).rejects.toThrow(/^VALIDATION_ERROR/);
  });
});
