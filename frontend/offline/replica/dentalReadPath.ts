/**
 * How a dental screen reads its data: the replica when it is bootstrapped,
 * else the network (keeping a sealed copy of the answer), else that copy.
 * Every answer says when it was synchronised and whether it came from a copy.
 */
import { hasActiveCryptoKey } from '../keys/activeKey';
import { isEncryptedPayload } from '../keys/payloadEnvelope';
import { decryptRowPayload, encryptRowPayload } from '../keys/storageHelpers';
import type { LocalDatabase } from '../localDatabase';
import { cachedDocumentKey } from '../referenceData';
import type { LocalScopeKey } from '../scopeKey';
import { getDentalSyncMeta } from './replicaStore';

export const CRYPTO_NOT_READY = 'CRYPTO_NOT_READY';
export const OFFLINE_DATA_ERROR = 'OFFLINE_DATA_ERROR';
export const DENTAL_OFFLINE_NOT_SYNCED = 'DENTAL_OFFLINE_NOT_SYNCED';
export const DENTAL_QUERY_DOCUMENT_PREFIX = 'dental-query:';

export interface DentalReadMeta {
  syncedAt: string;
  fromCache: boolean;
}

export interface DentalReadResult<T> {
  data: T;
  meta: DentalReadMeta;
}

export interface DentalQuery<T> {
  /** The query key's parts joined by "|" (objects as JSON). */
  cacheKey: string;
  fetch: () => Promise<T>;
  /** Builds the same answer from the replica; fails with DENTAL_OFFLINE_NOT_SYNCED when it cannot. */
  local: () => Promise<T>;
}

export interface DentalReadEnvironment {
  database: LocalDatabase | null;
  scopeKey: LocalScopeKey | null;
  online: () => boolean;
  /** Answers are kept for offline use only while this device holds an offline copy of the clinic. */
  mirrorActive: () => boolean;
  /**
   * The replica's state as its provider last published it; a bootstrapped replica is read without
   * asking the database again (a search reads it on every keystroke).
   */
  knownSyncMeta?: () => { bootstrapComplete: boolean; lastSyncAt: string | null } | null;
  now?: () => Date;
}

async function replicaSyncMeta(env: DentalReadEnvironment, db: LocalDatabase, scopeKey: LocalScopeKey): Promise<{ bootstrapComplete: boolean; lastSyncAt: string | null }> {
  const known = env.knownSyncMeta?.();
  if (known?.bootstrapComplete) return known;
  const meta = await getDentalSyncMeta(db, scopeKey);
  return { bootstrapComplete: meta.dentalBootstrapComplete === true, lastSyncAt: meta.dentalLastSyncAt ?? null };
}

export class DentalReadError extends Error {
  constructor(readonly code: string) {
    super(code);
    this.name = 'DentalReadError';
  }
}

function codeOf(error: unknown): string | null {
  if (error instanceof DentalReadError) return error.code;
  return error instanceof Error && /^[A-Z][A-Z0-9_]+$/.test(error.message) ? error.message : null;
}

/** The key parts of a query joined as the cache key. */
export function dentalCacheKey(parts: readonly unknown[]): string {
  return parts.map((part) => (typeof part === 'object' && part !== null ? JSON.stringify(part) : String(part))).join('|');
}

interface StoredAnswer<T> {
  cacheKey: string;
  syncedAt: string;
  data: T;
}

async function readStored<T>(db: LocalDatabase, scopeKey: LocalScopeKey, cacheKey: string): Promise<StoredAnswer<T> | null> {
  const key = cachedDocumentKey(scopeKey, DENTAL_QUERY_DOCUMENT_PREFIX + cacheKey);
  const row = await db.cachedDocuments.get(key);
  if (!row) return null;
  if (!isEncryptedPayload(row.payload)) {
    // A copy of clinic data must never sit unsealed.
    await db.cachedDocuments.delete(key);
    return null;
  }
  try {
    const stored = (await decryptRowPayload(scopeKey, row.payload)) as StoredAnswer<T>;
    return stored && stored.cacheKey === cacheKey ? stored : null;
  } catch {
    return null;
  }
}

async function storeAnswer<T>(db: LocalDatabase, scopeKey: LocalScopeKey, cacheKey: string, data: T, syncedAt: string): Promise<void> {
  const documentId = DENTAL_QUERY_DOCUMENT_PREFIX + cacheKey;
  const payload = await encryptRowPayload(scopeKey, { cacheKey, syncedAt, data });
  await db.cachedDocuments.put({ key: cachedDocumentKey(scopeKey, documentId), scopeKey, documentId, payload, cachedAt: syncedAt });
}

export async function readDentalQuery<T>(query: DentalQuery<T>, env: DentalReadEnvironment): Promise<DentalReadResult<T>> {
  const now = env.now ?? (() => new Date());
  const online = env.online();
  const { database: db, scopeKey } = env;
  const ready = db !== null && scopeKey !== null && hasActiveCryptoKey(scopeKey);
  if (!online && !ready) throw new DentalReadError(CRYPTO_NOT_READY);

  if (ready) {
    const meta = await replicaSyncMeta(env, db, scopeKey);
    if (meta.bootstrapComplete) {
      try {
        const data = await query.local();
        return { data, meta: { syncedAt: meta.lastSyncAt ?? now().toISOString(), fromCache: !online } };
      } catch (error) {
        const code = codeOf(error);
        // Online, a reader that cannot build this answer from the replica leaves it to the network.
        if (!(online && code === DENTAL_OFFLINE_NOT_SYNCED)) {
          if (code === CRYPTO_NOT_READY || code === DENTAL_OFFLINE_NOT_SYNCED || code === OFFLINE_DATA_ERROR) throw error;
          throw new DentalReadError(OFFLINE_DATA_ERROR);
        }
      }
    }
  }

  let fetchFailure: unknown = null;
  if (online) {
    try {
      const data = await query.fetch();
      const syncedAt = now().toISOString();
      if (ready && env.mirrorActive()) await storeAnswer(db, scopeKey, query.cacheKey, data, syncedAt).catch(() => undefined);
      return { data, meta: { syncedAt, fromCache: false } };
    } catch (error) {
      fetchFailure = error;
    }
  }
  const stored = ready ? await readStored<T>(db, scopeKey, query.cacheKey) : null;
  if (stored) return { data: stored.data, meta: { syncedAt: stored.syncedAt, fromCache: true } };
  if (!online) throw new DentalReadError(DENTAL_OFFLINE_NOT_SYNCED);
  throw fetchFailure;
}
