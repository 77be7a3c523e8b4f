import { describe, expect, it } from 'vitest';
import en from '../../messages/en.json';
import { entityLabelKey } from './entityLabelKey';

describe('entityLabelKey', () => {
  it.each([
    ['patient', 'sync.details.entity.patient'],
    ['tooth_note', 'sync.details.entity.toothNote'],
    ['appointment', 'sync.details.entity.appointment'],
    ['doctor_payment', 'sync.details.entity.doctorPayment'],
    ['inventory_lot', 'sync.details.entity.other'],
    ['', 'sync.details.entity.other'],
    [null, 'sync.details.entity.other'],
  ])('names %s by the catalogue key %s', (entityType, key) => {
    expect(entityLabelKey(entityType, en)).toBe(key);
  });

  it('takes the key from the catalogue it is given, so an area names its type by adding the key', () => {
    expect(entityLabelKey('doctor_payment', { 'sync.details.entity.doctorPayment': 'Doctor payment' })).toBe('sync.details.entity.doctorPayment');
    expect(entityLabelKey('patient', {})).toBe('sync.details.entity.other');
  });
});
