import { describe, expect, it } from 'vitest';
import { retryDelayMs } from './retrySchedule';

describe('retryDelayMs', () => {
  it('starts at half a second and doubles with random at 0', () => {
    expect([0, 1, 2].map((attempt) => retryDelayMs(attempt, () => 0))).toEqual([500, 1000, 2000]);
  });

  it('stays between 150 and 300 seconds from the tenth failure on', () => {
    for (const attempt of [9, 10, 20, 60]) {
      for (const r of [0, 0.5, 0.999999]) {
        const delay = retryDelayMs(attempt, () => r);
        expect(delay).toBeGreaterThanOrEqual(150_000);
        expect(delay).toBeLessThanOrEqual(300_000);
      }
    }
  });

  it('never falls below the minimum delay', () => {
    expect(retryDelayMs(0, () => 0)).toBe(500);
    expect(retryDelayMs(0, () => 0.999)).toBe(1000);
  });
});
