import { describe, expect, it } from 'vitest';
import {
  DENTAL_CREATE_KINDS,
  DENTAL_OPERATION_KINDS,
  DentalMutationClass,
  PENDING_OPERATION_KINDS,
  entityIdOfPayload,
  isCommercialKind,
  isDentalKind,
  permissionsForKind,
} from './operationKinds';

describe('the operation kinds', () => {
  it('are two commercial and forty-seven dental kinds, each entity type in the replica’s naming', () => {
    expect(PENDING_OPERATION_KINDS).toHaveLength(49);
    expect(DENTAL_OPERATION_KINDS).toHaveLength(47);
    expect(PENDING_OPERATION_KINDS.filter(isCommercialKind)).toEqual(['commercial.document.create', 'inventory.movement.recorded']);
    expect(isDentalKind('dental.patient.payment')).toBe(false);
    for (const row of DENTAL_OPERATION_KINDS) expect(row.entityType).toMatch(/^[a-z_]{1,64}$/);
  });

  it('name the creations that later operations wait for', () => {
    expect([...DENTAL_CREATE_KINDS].sort()).toEqual(
      [
        'dental.patient.create',
        'dental.appointment.create',
        'dental.tooth_note.upsert',
        'dental.visit.start',
        'dental.doctor.create',
        'dental.doctor_service.create',
        'dental.catalog_treatment.create',
        'dental.catalog_specialty.create',
        'dental.treatment.create',
        'dental.patient_payment.create',
        'dental.doctor_payment.create',
        'dental.expense.create',
        'dental.expense_payment.create',
        'dental.laboratory.create',
        'dental.inventory_item.create',
        'dental.patient_file.create',
        'dental.doctor_file.create',
        'dental.expense_file.create',
      ].sort(),
    );
  });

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
