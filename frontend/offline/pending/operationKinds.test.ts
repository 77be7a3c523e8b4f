import { describe, expect, it } from 'vitest';
import { DENTAL_OPERATION_KINDS, DentalMutationClass, entityIdOfPayload, permissionsForKind } from './operationKinds';

describe('the operation kinds', () => {
  it('mark the older queue’s five kinds and the kinds no screen writes offline', () => {
    expect([...DentalMutationClass.safeOfflineQueue].sort()).toEqual([
      'dental.appointment.create',
      'dental.appointment.status',
      'dental.appointment.update',
      'dental.patient.update',
      'dental.tooth_note.upsert',
    ]);
    expect(DentalMutationClass.onlineOnly).toContain('dental.inventory.restock');
    expect(DENTAL_OPERATION_KINDS.filter((row) => !row.offlineWriter).map((row) => row.kind)).toEqual([
      'dental.catalog_specialty.create',
      'dental.expense.update',
      'dental.inventory.consume',
    ]);
  });

  it.each([
    ['dental.expense.update', ['expense:write']],
    ['dental.inventory.consume', ['inventory:move']],
    ['dental.catalog_specialty.create', ['party:manage']],
    ['dental.patient_file.create', ['party:manage', 'upload:write']],
    ['dental.expense_file.create', ['expense:write', 'upload:write']],
    ['dental.doctor_payment.reverse', ['expense:finalize']],
    ['dental.visit.start', ['sale:write']],
  ] as const)('need %s → %j', (kind, permissions) => {
    expect(permissionsForKind(kind)).toEqual(permissions);
  });

  it.each([
    ['dental.patient.create', { body: { id: 'p-1' } }, 'p-1'],
    ['dental.inventory.supply', { body: { lines: [{ itemId: 'i-1' }, { itemId: 'i-2' }] } }, 'i-1'],
    ['dental.tooth_note.delete', { partyId: 'p-1', noteId: 'n-1' }, 'n-1'],
    ['dental.inventory.supply', { body: { lines: [] } }, null],
    ['dental.catalog_treatment.archive', { entryKey: 'custom-x' }, null],
  ] as const)('find the entity of %s in its payload', (kind, payload, expected) => {
    expect(entityIdOfPayload(kind, payload)).toBe(expected);
  });
});
