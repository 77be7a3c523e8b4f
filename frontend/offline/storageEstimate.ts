/** The web view's storage estimate and persistence, with refusals read as "unknown". */

export const LOCAL_STORAGE_WARN_THRESHOLD = 0.8;

export type StorageManagerLike = Pick<StorageManager, 'estimate' | 'persisted' | 'persist'>;

export interface StorageFigures {
  usageBytes: number;
  quotaBytes: number | null;
  persistent: boolean;
}

export function defaultStorageManager(): StorageManagerLike | null {
  return typeof navigator !== 'undefined' && navigator.storage ? navigator.storage : null;
}

export async function readStorageFigures(storage: StorageManagerLike | null): Promise<StorageFigures> {
  let usageBytes = 0;
  let quotaBytes: number | null = null;
  let persistent = false;
  try {
    const estimate = await storage?.estimate();
    usageBytes = estimate?.usage ?? 0;
    quotaBytes = estimate?.quota ?? null;
  } catch {
    // Unknown usage and quota.
  }
  try {
    persistent = (await storage?.persisted()) ?? false;
  } catch {
    // Not persistent as far as we know.
  }
  return { usageBytes, quotaBytes, persistent };
}

/** Asks for persistent storage; the answer does not change what the engine does. */
export async function requestPersistentStorage(storage: StorageManagerLike | null): Promise<void> {
  try {
    await storage?.persist();
  } catch {
    // Refused: storage stays best-effort.
  }
}

export function isStorageNearQuota(figures: Pick<StorageFigures, 'usageBytes' | 'quotaBytes'>): boolean {
  return figures.quotaBytes !== null && figures.quotaBytes > 0 && figures.usageBytes / figures.quotaBytes >= LOCAL_STORAGE_WARN_THRESHOLD;
}
