/**
 * Commercial reference rows and cached query bodies of a scope. Payloads are
 * sealed when the scope's data key is active and stored as given otherwise.
 */
import type { LocalScopeContext } from './localScopeContext';
import type { CachedDocumentRow, ReferenceKind, ReferenceRow } from './localRows';
import type { LocalScopeKey } from './scopeKey';

export const CONFIGURATION_ENTITY_ID = 'live';

export function referenceRowKey(scopeKey: LocalScopeKey, kind: ReferenceKind, entityId: string): string {
  return `${scopeKey}:${kind}:${entityId}`;
}

export function cachedDocumentKey(scopeKey: LocalScopeKey, documentId: string): string {
  return `${scopeKey}:${documentId}`;
}

export async function readReference(context: LocalScopeContext, kind: ReferenceKind, entityId: string): Promise<ReferenceRow | undefined> {
  const row = await context.db.referenceRows.get(referenceRowKey(context.scopeKey, kind, entityId));
  if (!row || row.scopeKey !== context.scopeKey) return undefined;
  return { ...row, payload: await context.cipher.decryptIfEncrypted(context.scopeKey, row.payload) };
}

async function referenceRow(context: LocalScopeContext, kind: ReferenceKind, entityId: string, payload: unknown, fetchedAt: string): Promise<ReferenceRow> {
  const { scopeKey } = context;
  return {
    key: referenceRowKey(scopeKey, kind, entityId),
    scopeKey,
    kind,
    entityId,
    payload: await context.cipher.encryptIfPossible(scopeKey, payload),
    fetchedAt,
  };
}

export async function writeReference(context: LocalScopeContext, kind: ReferenceKind, entityId: string, payload: unknown): Promise<void> {
  await context.db.referenceRows.put(await referenceRow(context, kind, entityId, payload, context.now().toISOString()));
}

export interface ReferencePatch {
  parties: readonly { id: string }[];
  products: readonly { id: string }[];
  configuration?: unknown;
}

/** Writes a commercial pull's reference data; a full rebuild first drops the scope's old rows. */
export async function applyReferencePatch(context: LocalScopeContext, reference: ReferencePatch, fullRebuild: boolean): Promise<void> {
  const fetchedAt = context.now().toISOString();
  const rows = await Promise.all([
    ...reference.parties.map((party) => referenceRow(context, 'party', party.id, party, fetchedAt)),
    ...reference.products.map((product) => referenceRow(context, 'product', product.id, product, fetchedAt)),
    ...(reference.configuration === undefined || reference.configuration === null
      ? []
      : [referenceRow(context, 'configuration', CONFIGURATION_ENTITY_ID, reference.configuration, fetchedAt)]),
  ]);
  const { db, scopeKey } = context;
  await db.transaction('rw', db.referenceRows, async () => {
    if (fullRebuild) await db.referenceRows.where('scopeKey').equals(scopeKey).delete();
    await db.referenceRows.bulkPut(rows);
  });
}

export async function readCachedDocument(context: LocalScopeContext, documentId: string): Promise<CachedDocumentRow | undefined> {
  const row = await context.db.cachedDocuments.get(cachedDocumentKey(context.scopeKey, documentId));
  if (!row || row.scopeKey !== context.scopeKey) return undefined;
  return { ...row, payload: await context.cipher.decryptIfEncrypted(context.scopeKey, row.payload) };
}

export async function writeCachedDocument(context: LocalScopeContext, documentId: string, payload: unknown): Promise<void> {
  const { scopeKey } = context;
  await context.db.cachedDocuments.put({
    key: cachedDocumentKey(scopeKey, documentId),
    scopeKey,
    documentId,
    payload: await context.cipher.encryptIfPossible(scopeKey, payload),
    cachedAt: context.now().toISOString(),
  });
}
