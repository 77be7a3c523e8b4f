import { describe, expect, it } from 'vitest';
import { isStorageNearQuota, readStorageFigures, type StorageManagerLike } from './storageEstimate';

describe('readStorageFigures', () => {
  it('reads usage, quota and persistence', async () => {
    const manager: StorageManagerLike = {
      estimate: async () => ({ usage: 1200, quota: 5000 }),
      persisted: async () => true,
      persist: async () => true,
    };
    expect(await readStorageFigures(manager)).toEqual({ usageBytes: 1200, quotaBytes: 5000, persistent: true });
  });

  it('reads a refusing or missing storage manager as usage 0, quota unknown, not persistent', async () => {
    const refusing: StorageManagerLike = {
      estimate: () => Promise.reject(new Error('denied')),
      persisted: () => Promise.reject(new Error('denied')),
      persist: () => Promise.reject(new Error('denied')),
    };
    const unknown = { usageBytes: 0, quotaBytes: null, persistent: false };
    expect(await readStorageFigures(refusing)).toEqual(unknown);
    expect(await readStorageFigures(null)).toEqual(unknown);
  });
});

describe('isStorageNearQuota', () => {
  it.each([
    [799, 1000, false],
    [800, 1000, true],
    [0, null, false],
    [10, 0, false],
  ])('usage %d of quota %s → %s', (usageBytes, quotaBytes, near) => {
    expect(isStorageNearQuota({ usageBytes, quotaBytes })).toBe(near);
  });
});
