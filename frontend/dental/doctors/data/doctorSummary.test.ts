import { describe, expect, it } from 'vitest';
import type { DentalDoctorPayment } from './doctorRecords';
import summaryCases from '../../../../contract/doctorSummaryCases.json';
import { localDoctorFinancialSummary, localDoctorWorkHistory, type SummaryMoney } from './doctorSummary';

const DOCTOR = 'doc-1';
const OTHER = 'doc-2';
const RATES = { USD: '3.5', JOD: '5' };
const ILS = { currency: 'ILS' as const, rates: RATES };

function payment(amountMinor: number, fields: Partial<DentalDoctorPayment> = {}): DentalDoctorPayment {
  return {
    id: `p-${amountMinor}`,
    partyId: DOCTOR,
    amountMinor,
    currency: 'ILS',
    paidAt: '2026-05-01T12:00:00.000Z',
    paymentMethod: null,
    note: null,
    reference: null,
    ledgerTransactionId: null,
    createdByUserId: null,
    createdAt: '',
    reversedAt: null,
    ...fields,
  };
}

const allocated = (price: number, earned: number, fields: Record<string, unknown> = {}) => ({
  id: `t-${price}`,
  treatmentPriceMinor: price,
  currency: 'ILS',
  doctorAllocations: [
    { doctorPartyId: DOCTOR, doctorEarnedMinor: earned },
    { doctorPartyId: OTHER, doctorEarnedMinor: 999 },
  ],
  ...fields,
});

describe('local doctor financial summary', () => {
  it.each<[string, Record<string, unknown>[], DentalDoctorPayment[], Record<string, unknown>]>([
    ['nothing linked yet', [], [], { totalTreatmentValueMinor: 0, doctorEarnedMinor: 0, paidToDoctorMinor: 0, remainingPayableMinor: 0, includesConvertedAmounts: false, provisional: false }],
    [
      'allocations count only the doctor’s own share; reversed payments and other doctors’ are left out',
      [allocated(10_000, 3_000)],
      [payment(1_000), payment(500, { reversedAt: '2026-05-02T00:00:00Z' }), payment(700, { partyId: OTHER })],
      { totalTreatmentValueMinor: 10_000, doctorEarnedMinor: 3_000, paidToDoctorMinor: 1_000, remainingPayableMinor: 2_000 },
    ],
    [
      'an older treatment without allocations counts through its single doctor',
      [{ id: 'old', treatmentPriceMinor: 8_000, currency: null, doctorPartyId: DOCTOR, doctorEarnedMinor: 2_400, doctorAllocations: [] }],
      [],
      { totalTreatmentValueMinor: 8_000, doctorEarnedMinor: 2_400, remainingPayableMinor: 2_400, includesConvertedAmounts: false },
    ],
    [
      'a treatment with allocations ignores its single-doctor fields',
      [{ ...allocated(5_000, 1_000), doctorPartyId: OTHER }, { id: 'x', treatmentPriceMinor: 9_000, doctorPartyId: OTHER, doctorAllocations: [{ doctorPartyId: OTHER, doctorEarnedMinor: 1 }] }],
      [],
      { totalTreatmentValueMinor: 5_000, doctorEarnedMinor: 1_000 },
    ],
    ['payments above earnings leave a negative remainder', [allocated(100_000, 50_000)], [payment(60_000)], { doctorEarnedMinor: 50_000, paidToDoctorMinor: 60_000, remainingPayableMinor: -10_000 }],
    [
      'mixed currencies are summed per currency and converted once',
      [allocated(10_000, 3_000), { ...allocated(1_000, 333, { currency: 'USD' }), id: 'usd' }],
      [payment(100, { currency: 'JOD' })],
      { totalTreatmentValueMinor: 13_500, doctorEarnedMinor: 4_166, paidToDoctorMinor: 50, includesConvertedAmounts: true },
    ],
    [
      'an allocation in its own currency is summed in it',
      [{ id: 'a', treatmentPriceMinor: 1_000, currency: 'USD', doctorAllocations: [{ doctorPartyId: DOCTOR, doctorEarnedMinor: 100, currency: 'ILS' }] }],
      [],
      { totalTreatmentValueMinor: 3_500, doctorEarnedMinor: 100 },
    ],
    ['a provisional treatment makes the summary provisional', [allocated(1_000, 300, { provisional: true })], [], { provisional: true }],
    ['a provisional payment makes the summary provisional', [], [payment(1, { provisional: true })], { provisional: true, remainingPayableMinor: -1 }],
  ])('%s', (_case, treatments, payments, expected) => {
    expect(localDoctorFinancialSummary(DOCTOR, treatments, payments, ILS)).toMatchObject({ currency: 'ILS', ...expected });
  });

  it('keeps what is in the display currency and marks the total partial when a conversion fails', () => {
    const treatments = [allocated(10_000, 3_000), { ...allocated(1_000, 400, { currency: 'EUR' }), id: 'eur' }];
    const summary = localDoctorFinancialSummary(DOCTOR, treatments, [payment(1_000)], ILS);
    expect(summary).toMatchObject({ totalTreatmentValueMinor: 10_000, doctorEarnedMinor: 3_000, paidToDoctorMinor: 1_000, remainingPayableMinor: 2_000, partialTotal: true, includesConvertedAmounts: false });
    expect(localDoctorFinancialSummary(DOCTOR, [allocated(10_000, 3_000)], [], ILS).partialTotal).toBeUndefined();
  });

  it('lists one work entry per share, newest first, with the patient’s name from the replica when the treatment has none', () => {
    const treatments = [
      { ...allocated(1_000, 300), id: 'older', partyId: 'pat-1', createdAt: '2026-01-01T00:00:00Z', toothIds: [11] },
      { id: 'legacy', partyId: 'pat-2', patientName: 'Kept', createdAt: '2026-02-01T00:00:00Z', treatmentPriceMinor: 500, doctorPartyId: DOCTOR, doctorEarnedMinor: 150, effectiveCommissionPercent: 30 },
    ];
    const history = localDoctorWorkHistory(DOCTOR, treatments, new Map([['pat-1', 'Sara']]));
    expect(history.map((entry) => [entry.treatmentId, entry.patientName, entry.doctorEarnedMinor, entry.commissionBasis])).toEqual([
      ['legacy', 'Kept', 150, 'gross'],
      ['older', 'Sara', 300, null],
    ]);
  });
});

describe('the summary cases shared with the service', () => {
  interface SharedShare {
    treatmentPriceMinor: number;
    treatmentCurrency: string | null;
    doctorEarnedMinor: number;
    currency: string | null;
  }
  it.each(summaryCases.cases.map((c) => [c.name, c] as const))('%s', (_name, c) => {
    const treatments = (c.shares as SharedShare[]).map((share, index) => ({
      id: `shared-${index}`,
      treatmentPriceMinor: share.treatmentPriceMinor,
      currency: share.treatmentCurrency,
      doctorAllocations: [{ doctorPartyId: DOCTOR, doctorEarnedMinor: share.doctorEarnedMinor, currency: share.currency }],
    }));
    const payments = c.payments.map((p, index) =>
      payment(p.amountMinor, { id: `shared-p-${index}`, currency: p.currency as DentalDoctorPayment['currency'], reversedAt: p.reversed ? '2026-05-02T00:00:00Z' : null }),
    );
    const money = { currency: c.displayCurrency as SummaryMoney['currency'], rates: c.exchangeRates };
    expect(localDoctorFinancialSummary(DOCTOR, treatments, payments, money)).toMatchObject(c.expected);
  });
});
