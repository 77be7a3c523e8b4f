/**
 * A doctor's share of a treatment: the commission base, the amount earned at a
 * percent, where the percent came from, and one doctor's base and earnings
 * spread over the several treatments of one form. Percents carry at most two
 * decimals and are worked in hundredths, so the earnings are exact integers:
 * earned = (base × hundredths + 5000) div 10000, halves rounded up. The clinic
 * service computes the same way.
 */

export type CommissionBasis = 'gross' | 'net_after_material_cost';
export type CommissionSource = 'doctor_default' | 'service_override' | 'treatment_override';

export const DEFAULT_COMMISSION_PERCENT = 30;

/** A minor amount as the share functions take it: truncated to an integer, never below 0. */
function flooredAmount(value: number): bigint {
  if (!Number.isFinite(value)) return 0n;
  const whole = Math.trunc(value);
  return whole > 0 ? BigInt(whole) : 0n;
}

/** A percent in hundredths (33.33 → 3333); percents with more digits are rounded to two decimals. */
export function percentHundredths(percent: number): number {
  return Math.round(percent * 100);
}

/** A percent between 0 and 100 with at most two decimals. */
export function isCommissionPercent(value: number): boolean {
  if (!Number.isFinite(value) || value < 0 || value > 100) return false;
  return Math.abs(value * 100 - Math.round(value * 100)) < 1e-7;
}

/** price − lab cost, and for the net basis minus the material cost as well; each step floored at 0. */
export function computeCommissionBaseMinor(priceMinor: number, materialCostMinor: number, basis: CommissionBasis, labCostMinor = 0): number {
  const gross = flooredAmount(priceMinor) - flooredAmount(labCostMinor);
  const grossBase = gross > 0n ? gross : 0n;
  if (basis !== 'net_after_material_cost') return Number(grossBase);
  const net = grossBase - flooredAmount(materialCostMinor);
  return Number(net > 0n ? net : 0n);
}

function earnedOf(base: bigint, percent: number): bigint {
  if (base <= 0n) return 0n;
  return (base * BigInt(percentHundredths(percent)) + 5000n) / 10000n;
}

/** base × percent / 100 rounded to the nearest unit, halves up; 0 for a negative base. */
export function computeDoctorEarnedMinor(baseMinor: number, percent: number): number {
  if (!Number.isFinite(baseMinor) || baseMinor < 0) return 0;
  return Number(earnedOf(BigInt(Math.trunc(baseMinor)), percent));
}

/** The service's own percent when it has one, else the doctor's default. */
export function resolveDoctorServiceCommissionPercent(doctorDefaultPercent: number, servicePercent: number | null | undefined): number {
  return servicePercent ?? doctorDefaultPercent;
}

/** Where the effective percent came from: typed on the treatment, the service's, or the doctor's default. */
export function resolveCommissionSource(doctorDefaultPercent: number, servicePercent: number | null | undefined, effectivePercent: number): CommissionSource {
  const resolved = resolveDoctorServiceCommissionPercent(doctorDefaultPercent, servicePercent);
  if (percentHundredths(effectivePercent) !== percentHundredths(resolved)) return 'treatment_override';
  return servicePercent === null || servicePercent === undefined ? 'doctor_default' : 'service_override';
}

/**
 * `total` spread over `weights` by largest remainder: each share is
 * ⌊total·w / Σw⌋, and the units still missing go one each to the largest
 * remainders, ties to the lower index. Nothing (all zeros) when the total is
 * not positive or the weights sum to 0.
 */
export function splitLargestRemainder(total: bigint, weights: readonly bigint[]): bigint[] {
  const sum = weights.reduce((acc, weight) => acc + weight, 0n);
  if (total <= 0n || sum <= 0n) return weights.map(() => 0n);
  const shares = weights.map((weight) => (total * weight) / sum);
  const remainders = weights.map((weight, index) => ({ index, remainder: (total * weight) % sum }));
  let missing = total - shares.reduce((acc, share) => acc + share, 0n);
  remainders.sort((a, b) => (a.remainder === b.remainder ? a.index - b.index : a.remainder > b.remainder ? -1 : 1));
  for (const { index } of remainders) {
    if (missing <= 0n) break;
    shares[index] = (shares[index] ?? 0n) + 1n;
    missing -= 1n;
  }
  return shares;
}

export interface CommissionGroupTreatment {
  priceMinor: number;
  materialCostMinor?: number;
  labCostMinor?: number;
}

export interface CommissionGroupShare {
  commissionBaseMinor: number;
  doctorEarnedMinor: number;
}

/**
 * One doctor working on several treatments of one form: each treatment's value
 * is price − lab cost (− material cost for the net basis), the total base is
 * the sum of the values floored at 0, spread over the treatments by their values
 * (floored at 0); the earnings of the total base are spread by those bases.
 */
export function computeTreatmentCommissionGroupAmounts(treatments: readonly CommissionGroupTreatment[], basis: CommissionBasis, percent: number): CommissionGroupShare[] {
  const values = treatments.map((treatment) => {
    const lab = flooredAmount(treatment.labCostMinor ?? 0);
    const material = basis === 'net_after_material_cost' ? flooredAmount(treatment.materialCostMinor ?? 0) : 0n;
    return flooredAmount(treatment.priceMinor) - lab - material;
  });
  const summed = values.reduce((acc, value) => acc + value, 0n);
  const totalBase = summed > 0n ? summed : 0n;
  const bases = splitLargestRemainder(totalBase, values.map((value) => (value > 0n ? value : 0n)));
  const earnings = splitLargestRemainder(earnedOf(totalBase, percent), bases);
  return bases.map((base, index) => ({ commissionBaseMinor: Number(base), doctorEarnedMinor: Number(earnings[index] ?? 0n) }));
}
