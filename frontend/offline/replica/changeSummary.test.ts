import { describe, expect, it } from 'vitest';
import { changeSummaryOf } from './changeSummary';

const change = (entityType: string, payload: Record<string, unknown> | null, entityId = 'e1') => ({ id: 'c', entityType, entityId, op: 'upsert' as const, payload, createdAt: '2026-01-01T00:00:00Z' });

describe('what a pulled change touched', () => {
  it.each([
    ['a patient is its own', change('patient', { name: 'x' }, 'p1'), 'p1'],
    ['an appointment names it in patientPartyId', change('appointment', { patientPartyId: 'p2', partyId: 'd1' }), 'p2'],
    ['a tooth note stored in the older shape names it in partyId', change('tooth_note', { partyId: 'p3' }), 'p3'],
    ['a treatment prefers partyId', change('treatment', { partyId: 'p4', patientPartyId: 'p5' }), 'p4'],
    ['a payment falls back to patientPartyId when partyId is empty', change('patient_payment', { partyId: '', patientPartyId: 'p6' }), 'p6'],
    ['a doctor belongs to no patient', change('doctor', { partyId: 'd2' }), null],
    ['a deletion without a payload names none', change('visit', null), null],
    ['a type the contract does not know names none', change('unknown_type', { patientPartyId: 'p7' }), null],
  ])('%s', (_case, pulled, patientId) => {
    expect(changeSummaryOf(pulled).patientId).toBe(patientId);
  });

  it('names the material of an item and of a lot', () => {
    expect([changeSummaryOf(change('inventory_item', {}, 'm1')).materialId, changeSummaryOf(change('inventory_lot', { itemId: 'm2' })).materialId]).toEqual(['m1', 'm2']);
  });
});
