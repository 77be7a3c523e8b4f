/** Frees space under quota pressure: cached documents first, then reference rows; never the outbox. */
import type { LocalScopeContext } from './localScopeContext';

export type LocalDataTier = 'cache' | 'reference';

export const LOCAL_EVICTION_ORDER: readonly LocalDataTier[] = ['cache', 'reference'];
export const LOCAL_EVICTION_CHUNK_SIZE = 50;

export interface EvictionResult {
  tier: LocalDataTier;
  removed: number;
}

const TIER_TABLES = { cache: 'cachedDocuments', reference: 'referenceRows' } as const satisfies Record<LocalDataTier, string>;

export async function applyQuotaPressure({ db, scopeKey }: LocalScopeContext): Promise<EvictionResult[]> {
  const results: EvictionResult[] = [];
  for (const tier of LOCAL_EVICTION_ORDER) {
    const table = db[TIER_TABLES[tier]];
    const removed = await db.transaction('rw', table, async () => {
      const keys = await table.where('scopeKey').equals(scopeKey).limit(LOCAL_EVICTION_CHUNK_SIZE).primaryKeys();
      await table.bulkDelete(keys);
      return keys.length;
    });
    results.push({ tier, removed });
  }
  return results;
}
