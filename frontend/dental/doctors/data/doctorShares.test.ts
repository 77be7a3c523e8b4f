import { describe, expect, it } from 'vitest';
import {
  computeCommissionBaseMinor,
  computeDoctorEarnedMinor,
  computeTreatmentCommissionGroupAmounts,
  isCommissionPercent,
  resolveCommissionSource,
  resolveDoctorServiceCommissionPercent,
  splitLargestRemainder,
  type CommissionBasis,
} from './doctorShares';

describe('doctor share', () => {
  it.each<[string, number, number, number, CommissionBasis, number]>([
    ['gross: price less the lab cost', 10_000, 2_000, 3_000, 'gross', 7_000],
    ['net: less the materials as well', 10_000, 2_000, 3_000, 'net_after_material_cost', 5_000],
    ['costs above the price floor at 0', 1_000, 5_000, 2_000, 'net_after_material_cost', 0],
    ['fractions and negatives are cut', 100.9, -50, -10, 'net_after_material_cost', 100],
  ])('base, %s', (_case, price, material, lab, basis, base) => {
    expect(computeCommissionBaseMinor(price, material, basis, lab)).toBe(base);
  });

  it.each([
    [7_000, 40, 2_800],
    [5_000, 40, 2_000],
    [1_000, 33.33, 333],
    [15, 50, 8],
    [1, 50, 1],
    [3, 50, 2],
    [199, 12.5, 25],
    [999_999_999, 100, 999_999_999],
    [-10, 50, 0],
  ])('earned on %d at %d%% is %d (halves up, exact in hundredths)', (base, percent, earned) => {
    expect(computeDoctorEarnedMinor(base, percent)).toBe(earned);
  });

  it('reads 0.1 + 0.2 style percents as their hundredths, not as floats', () => {
    // 0.29 × 100 is 28.999… in floating point; the share must still use 29 hundredths.
    expect(computeDoctorEarnedMinor(1_000_000, 0.29)).toBe(2_900);
    expect(computeDoctorEarnedMinor(50, 57.01)).toBe(29);
  });

  it.each([
    [0, true],
    [100, true],
    [33.33, true],
    [0.29, true],
    [33.333, false],
    [-0.01, false],
    [100.01, false],
    [Number.NaN, false],
  ])('percent %d has at most two decimals within 0–100: %s', (percent, ok) => {
    expect(isCommissionPercent(percent)).toBe(ok);
  });

  it.each<[number, number | null, number, number, string]>([
    [30, null, 30, 30, 'doctor_default'],
    [30, 45, 45, 45, 'service_override'],
    [30, 45, 50, 45, 'treatment_override'],
    [30, null, 30.01, 30, 'treatment_override'],
    [30, 0, 0, 0, 'service_override'],
  ])('default %d, service %s, effective %d: percent %d from %s', (defaultPercent, service, effective, resolved, source) => {
    expect(resolveDoctorServiceCommissionPercent(defaultPercent, service)).toBe(resolved);
    expect(resolveCommissionSource(defaultPercent, service, effective)).toBe(source);
  });

  it.each<[string, bigint, bigint[], bigint[]]>([
    ['exact', 30n, [1n, 2n], [10n, 20n]],
    ['the missing unit to the larger remainder', 2n, [1n, 2n], [1n, 1n]],
    ['ties to the lower index', 1n, [1n, 1n, 1n], [1n, 0n, 0n]],
    ['two missing units over three equal shares', 2n, [5n, 5n, 5n], [1n, 1n, 0n]],
    ['no weights', 10n, [0n, 0n], [0n, 0n]],
    ['nothing to split', 0n, [1n, 2n], [0n, 0n]],
  ])('largest remainder: %s', (_case, total, weights, shares) => {
    const split = splitLargestRemainder(total, weights);
    expect(split).toEqual(shares);
    if (total > 0n && weights.some((w) => w > 0n)) expect(split.reduce((a, b) => a + b, 0n)).toBe(total);
  });

  it.each<[string, { priceMinor: number; materialCostMinor?: number; labCostMinor?: number }[], CommissionBasis, number, [number, number][]]>([
    ['two types at 10 %', [{ priceMinor: 100 }, { priceMinor: 200 }], 'gross', 10, [[100, 10], [200, 20]]],
    ['prices 1 and 2 at 50 %: earned 2 split 1 and 1', [{ priceMinor: 1 }, { priceMinor: 2 }], 'gross', 50, [[1, 1], [2, 1]]],
    [
      'a treatment under water lowers the total base, its own base is 0',
      [{ priceMinor: 1_000 }, { priceMinor: 100, labCostMinor: 400 }],
      'gross',
      50,
      [[700, 350], [0, 0]],
    ],
    ['materials count only for the net basis', [{ priceMinor: 1_000, materialCostMinor: 200 }], 'net_after_material_cost', 40, [[800, 320]]],
    ['everything under water', [{ priceMinor: 100, labCostMinor: 300 }], 'gross', 50, [[0, 0]]],
  ])('group: %s', (_case, treatments, basis, percent, expected) => {
    const shares = computeTreatmentCommissionGroupAmounts(treatments, basis, percent);
    expect(shares.map((share) => [share.commissionBaseMinor, share.doctorEarnedMinor])).toEqual(expected);
  });
});
