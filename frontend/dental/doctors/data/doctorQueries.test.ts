import { describe, expect, it } from 'vitest';
import { keyStartsWith } from '../../shared/data/dentalQueryKeys';
import { refreshesAfterPulledChangeIn } from '../../shared/data/dentalRefreshes';
import { expenseKeys } from '../../expenses/data/expenseQueries';
import { doctorKeys, doctorsArea } from './doctorQueries';

const TENANT = 't1';
const pulled = (entityType: string, entityId = 'x1') => refreshesAfterPulledChangeIn([doctorsArea], TENANT, { entityType, entityId, patientId: null, materialId: null });
const reaches = (keys: readonly (readonly unknown[])[], key: readonly unknown[]) => keys.some((prefix) => keyStartsWith(key, prefix));

describe('what pulled doctor changes refresh', () => {
  it('a pulled payment refreshes every open doctor record with its payments, and the money views', () => {
    const keys = pulled('doctor_payment', 'payment-1');
    expect(reaches(keys, doctorKeys.detail(TENANT, 'any-doctor'))).toBe(true);
    expect(reaches(keys, doctorKeys.payments(TENANT, 'any-doctor'))).toBe(true);
    expect(reaches(keys, expenseKeys.accounts(TENANT))).toBe(true);
    expect(reaches(keys, doctorKeys.list(TENANT))).toBe(false);
  });

  it('a pulled doctor (its services included) refreshes the list and that doctor only', () => {
    const keys = pulled('doctor', 'd1');
    expect(reaches(keys, doctorKeys.list(TENANT, { q: 'li' }))).toBe(true);
    expect(reaches(keys, doctorKeys.detail(TENANT, 'd1'))).toBe(true);
    expect(reaches(keys, doctorKeys.detail(TENANT, 'd2'))).toBe(false);
  });
});
