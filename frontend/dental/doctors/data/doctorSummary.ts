/**
 * A doctor's financial summary and work history built from replica rows, by
 * the same rules as the clinic service's: a treatment counts for the doctor
 * through the doctor's allocations in it, or — a treatment recorded before
 * allocations, without any — through its single `doctorPartyId`. Value = the
 * counted treatments' prices, earned = the doctor's allocations' (or the older
 * treatment's) earnings, paid = the doctor's non-reversed payments, each total
 * summed per currency and converted once into the display currency;
 * remaining = earned − paid, possibly negative.
 *
 * When an amount cannot be converted (an unknown currency, a broken rate) the
 * total keeps only what is in the display currency and says so with
 * `partialTotal`, so the screen marks the figure instead of showing it as whole.
 */
import { sumConvertedMoney, type MoneyEntry } from '../../shared/money/conversion';
import type { CurrencyCode } from '../../shared/money/currencies';
import { normalizeMoneyCurrency } from '../../shared/money/currencies';
import type { ExchangeRates } from '../../shared/money/exchangeRates';
import type { DentalDoctorFinancialSummary, DentalDoctorPayment, DentalDoctorWorkHistoryEntry } from './doctorRecords';

type Row = Record<string, unknown>;

export interface SummaryMoney {
  currency: CurrencyCode;
  rates: Readonly<ExchangeRates>;
}

function integer(value: unknown): number | null {
  return typeof value === 'number' && Number.isSafeInteger(value) ? value : null;
}

function textOr(value: unknown, fallback: string | null = null): string | null {
  return typeof value === 'string' ? value : fallback;
}

function allocationsOf(treatment: Row): Row[] {
  return Array.isArray(treatment.doctorAllocations) ? treatment.doctorAllocations.filter((entry: unknown): entry is Row => entry !== null && typeof entry === 'object') : [];
}

/** The doctor's shares in the treatment: its allocations, or the older single-doctor form as one share. */
export function doctorSharesIn(treatment: Row, partyId: string): Row[] {
  const allocations = allocationsOf(treatment);
  if (allocations.length > 0) return allocations.filter((allocation) => allocation.doctorPartyId === partyId);
  if (treatment.doctorPartyId !== partyId) return [];
  return [
    {
      doctorPartyId: partyId,
      doctorServiceName: treatment.doctorServiceName ?? null,
      commissionPercent: treatment.effectiveCommissionPercent ?? null,
      commissionBasis: 'gross',
      doctorEarnedMinor: treatment.doctorEarnedMinor ?? 0,
      currency: treatment.currency ?? null,
    },
  ];
}

interface Total {
  amountMinor: number;
  converted: boolean;
  partial: boolean;
}

function total(entries: readonly MoneyEntry[], money: SummaryMoney): Total {
  try {
    const sum = sumConvertedMoney(entries, money.currency, money.rates);
    return { amountMinor: Number(sum.amountMinor), converted: sum.converted, partial: false };
  } catch {
    let amount = 0n;
    for (const entry of entries) {
      let currency: CurrencyCode | null = null;
      try {
        currency = normalizeMoneyCurrency(entry.currency);
      } catch {
        currency = null;
      }
      if (currency === money.currency) amount += BigInt(entry.amountMinor as number);
    }
    return { amountMinor: Number(amount), converted: false, partial: true };
  }
}

/** Whether the row was written on this device and not yet confirmed by the service. */
function isProvisional(row: Row): boolean {
  return row.provisional === true;
}

export function localDoctorFinancialSummary(partyId: string, treatments: readonly Row[], payments: readonly DentalDoctorPayment[], money: SummaryMoney): DentalDoctorFinancialSummary {
  const values: MoneyEntry[] = [];
  const earnings: MoneyEntry[] = [];
  let provisional = false;
  for (const treatment of treatments) {
    const shares = doctorSharesIn(treatment, partyId);
    if (shares.length === 0) continue;
    provisional ||= isProvisional(treatment);
    const price = integer(treatment.treatmentPriceMinor);
    if (price !== null) values.push({ amountMinor: price, currency: textOr(treatment.currency) });
    for (const share of shares) {
      const earned = integer(share.doctorEarnedMinor);
      if (earned !== null) earnings.push({ amountMinor: earned, currency: textOr(share.currency) ?? textOr(treatment.currency) });
    }
  }
  const paidEntries: MoneyEntry[] = [];
  for (const payment of payments) {
    if (payment.partyId !== partyId || payment.reversedAt !== null) continue;
    provisional ||= payment.provisional === true;
    paidEntries.push({ amountMinor: payment.amountMinor, currency: payment.currency });
  }
  const value = total(values, money);
  const earned = total(earnings, money);
  const paid = total(paidEntries, money);
  const partialTotal = value.partial || earned.partial || paid.partial;
  return {
    currency: money.currency,
    totalTreatmentValueMinor: value.amountMinor,
    doctorEarnedMinor: earned.amountMinor,
    paidToDoctorMinor: paid.amountMinor,
    remainingPayableMinor: earned.amountMinor - paid.amountMinor,
    includesConvertedAmounts: value.converted || earned.converted || paid.converted,
    provisional,
    ...(partialTotal ? { partialTotal } : {}),
  };
}

/** One entry per share of the doctor, newest first; patient names from `patientNames` when the treatment has none. */
export function localDoctorWorkHistory(partyId: string, treatments: readonly Row[], patientNames: ReadonlyMap<string, string>): DentalDoctorWorkHistoryEntry[] {
  const entries = treatments.flatMap((treatment) =>
    doctorSharesIn(treatment, partyId).map((share): DentalDoctorWorkHistoryEntry => {
      const patientPartyId = textOr(treatment.partyId) ?? textOr(treatment.patientPartyId);
      return {
        treatmentId: textOr(treatment.id) ?? '',
        patientPartyId,
        patientName: textOr(treatment.patientName) ?? (patientPartyId ? (patientNames.get(patientPartyId) ?? null) : null),
        toothIds: Array.isArray(treatment.toothIds) ? treatment.toothIds.filter((id: unknown): id is number => Number.isInteger(id)) : [],
        treatmentNameEn: textOr(treatment.treatmentNameEn),
        treatmentNameAr: textOr(treatment.treatmentNameAr),
        serviceName: textOr(share.doctorServiceName),
        createdAt: textOr(treatment.createdAt) ?? '',
        treatmentPriceMinor: integer(treatment.treatmentPriceMinor),
        totalMaterialCostMinor: integer(treatment.totalMaterialCostMinor) ?? 0,
        currency: textOr(share.currency) ?? textOr(treatment.currency),
        commissionBasis: textOr(share.commissionBasis),
        effectiveCommissionPercent: typeof share.commissionPercent === 'number' ? share.commissionPercent : null,
        doctorEarnedMinor: integer(share.doctorEarnedMinor),
      };
    }),
  );
  return entries.sort((a, b) => (a.createdAt < b.createdAt ? 1 : a.createdAt > b.createdAt ? -1 : 0));
}
