/**
 * Online activation: after an online sign-in, the scope's data key is recovered with the wrap key
 * the clinic service hands this tenant and user, or made anew. One activation runs at a time in a
 * window; a call for the scope being activated waits for that run.
 *
 * A new key never strands data: while anything sealed under an earlier key is still waiting to be
 * sent (outbox rows, pending uploads, preserved copies of operations), no new key is made. When a
 * new key replaces an earlier one, everything sealed under the earlier key is removed in one
 * transaction and the replica and install flags start over.
 */
import type { LocalDatabase } from '../localDatabase';
import { DENTAL_FILE_TABLES, DENTAL_REPLICA_TABLES } from '../schemaHistory';
import { ensureScopeMeta } from '../scopeMeta';
import type { LocalScopeKey } from '../scopeKey';
import { hasActiveCryptoKey, setActiveCryptoKey } from './activeKey';
import { createRandomDek, importDek } from './dataKey';
import { OFFLINE_UNLOCK_KDF, unwrapDekRaw } from './dekWrap';
import { KeyError } from './keyErrors';
import { encryptionAadV2, isEncryptedPayload, isEncryptedPayloadV2, openWithKey } from './payloadEnvelope';
import { parseLocalKeyEnvelope, parseSealedDek, sealDekWithWrapKey, unsealDekRawFromWrapKey, type LocalKeyEnvelope } from './wrapKeySeal';

export type ActivationOutcome = 'already-active' | 'unsealed' | 'migrated' | 'reset-created';

export interface OnlineActivationRequest {
  db: LocalDatabase;
  scopeKey: LocalScopeKey;
  /** GET "/tenant/local-key/envelope" with the scope's tenant context. */
  fetchEnvelope: () => Promise<unknown>;
  /** True when the web view reports no network. */
  isOffline?: () => boolean;
  /** Secrets of the older credential scheme, when the caller knows them. */
  legacySecrets?: { password?: string; pin?: string };
}

export const INVALID_ENVELOPE_MESSAGE = 'The clinic service sent an unusable local key envelope';

let running: { scopeKey: string; done: Promise<ActivationOutcome> } | null = null;

export async function activateScopeKey(request: OnlineActivationRequest): Promise<ActivationOutcome> {
  for (;;) {
    const current = running;
    if (!current) break;
    if (current.scopeKey === request.scopeKey) return current.done;
    await current.done.catch(() => undefined);
  }
  const done = activate(request);
  running = { scopeKey: request.scopeKey, done };
  try {
    return await done;
  } finally {
    if (running?.done === done) running = null;
  }
}

async function activate(request: OnlineActivationRequest): Promise<ActivationOutcome> {
  const { db, scopeKey } = request;
  if (hasActiveCryptoKey(scopeKey)) return 'already-active';
  if (request.isOffline?.()) throw new KeyError('NETWORK_UNAVAILABLE');
  const envelope = parseLocalKeyEnvelope(await request.fetchEnvelope());
  if (!envelope) throw new Error(INVALID_ENVELOPE_MESSAGE);

  const meta = await ensureScopeMeta(db, scopeKey);
  const sealed = parseSealedDek(meta.keyEnvelopeV1);
  if (sealed) {
    const raw = await unsealDekRawFromWrapKey(sealed, envelope).catch(() => null);
    if (raw) {
      setActiveCryptoKey(scopeKey, await importDek(raw));
      return 'unsealed';
    }
  }

  const credential = (await db.offlineAuthCredentials.get(scopeKey)) as Record<string, unknown> | undefined;
  const recovered = credential ? await recoverOlderKey(db, scopeKey, credential, request.legacySecrets ?? {}) : null;
  if (recovered) {
    await storeSealed(db, scopeKey, recovered, envelope, 'migrated');
    setActiveCryptoKey(scopeKey, await importDek(recovered));
    return 'migrated';
  }

  const earlierKey = sealed !== null || credential !== undefined || Boolean(meta.offlineUnlockWrappedDek);
  if (earlierKey) await refuseWhileWorkWaits(db, scopeKey);
  const dek = await createRandomDek();
  await replaceKey(db, scopeKey, dek.raw, envelope, earlierKey);
  setActiveCryptoKey(scopeKey, dek.key);
  return earlierKey ? 'reset-created' : 'migrated';
}

/** Fails, changing nothing, while work sealed under an earlier key waits to be sent. */
export async function refuseWhileWorkWaits(db: LocalDatabase, scopeKey: LocalScopeKey): Promise<void> {
  const waiting =
    (await db.pendingOperations.where('scopeKey').equals(scopeKey).count()) +
    (await db.pendingUploads.where('scopeKey').equals(scopeKey).count()) +
    (await db.migrationRecovery.where('scopeKey').equals(scopeKey).count());
  if (waiting > 0) throw new KeyError('LEGACY_DEK_UNRECOVERABLE_PENDING_OPERATIONS');
}

async function storeSealed(
  db: LocalDatabase,
  scopeKey: LocalScopeKey,
  raw: Uint8Array<ArrayBuffer>,
  envelope: LocalKeyEnvelope,
  migration: 'migrated' | 'reset-created',
): Promise<void> {
  const sealed = await sealDekWithWrapKey(raw, envelope);
  await db.scopeMeta.update(scopeKey, { keyEnvelopeV1: JSON.stringify(sealed), keyMigration: migration });
}

/**
 * Stores a new key and, when it replaces an earlier one, drops what the earlier key sealed.
 * `migration` is what `keyMigration` records ("reset-created" when an earlier key is replaced).
 */
export async function replaceKey(
  db: LocalDatabase,
  scopeKey: LocalScopeKey,
  raw: Uint8Array<ArrayBuffer>,
  envelope: LocalKeyEnvelope,
  earlierKey: boolean,
  migration: 'migrated' | 'reset-created' = earlierKey ? 'reset-created' : 'migrated',
): Promise<void> {
  const sealed = JSON.stringify(await sealDekWithWrapKey(raw, envelope));
  const sealedTables = [
    ...DENTAL_REPLICA_TABLES.map((name) => db[name]),
    ...DENTAL_FILE_TABLES.map((name) => db[name]),
    db.dentalChildRows,
    db.offlineBlobs,
    db.offlineBlobStaging,
    db.cachedDocuments,
    db.referenceRows,
  ];
  await db.transaction('rw', [db.scopeMeta, db.replicaManifest, db.pendingOperations, db.pendingUploads, db.migrationRecovery, ...sealedTables], async () => {
    if (earlierKey) {
      // Re-checked inside the transaction: work queued meanwhile is never dropped.
      await refuseWhileWorkWaits(db, scopeKey);
      for (const table of sealedTables) await table.where('scopeKey').equals(scopeKey).delete();
      await db.replicaManifest.delete(scopeKey);
    }
    await db.scopeMeta.update(scopeKey, {
      keyEnvelopeV1: sealed,
      keyMigration: migration,
      ...(earlierKey ? FLAGS_OF_A_NEW_KEY : {}),
    });
  });
}

/** What starts over when data sealed under an earlier key is dropped. */
const FLAGS_OF_A_NEW_KEY = {
  dentalBootstrapComplete: false,
  dentalSyncCursor: null,
  dentalReplicaVersion: null,
  dentalFileReplicaVersion: null,
  replicaReadyAt: null,
  offlineInstallState: 'disabled',
  offlineSnapshotVerifiedAt: null,
  offlineActiveSnapshotId: null,
  offlineStagingId: null,
  offlineCheckpointJson: null,
  offlineBlobsSealedAt: null,
  offlineUnlockSalt: null,
  offlineUnlockWrappedDek: null,
  offlineUnlockKdfJson: null,
} as const;

/**
 * The data key of the older credential scheme, unwrapped with a password or PIN the caller knows.
 * A key is taken only when it really opens a row stored under it: records of this version carry a
 * random placeholder in those fields, which must never pass for a key.
 */
async function recoverOlderKey(
  db: LocalDatabase,
  scopeKey: LocalScopeKey,
  credential: Record<string, unknown>,
  secrets: { password?: string; pin?: string },
): Promise<Uint8Array<ArrayBuffer> | null> {
  const attempts: [string | undefined, unknown, unknown][] = [
    [secrets.password, credential.passwordEncryptionSalt, credential.wrappedDekPassword],
    [secrets.pin, credential.encryptionSalt, credential.wrappedDekPin],
  ];
  for (const [secret, salt, wrapped] of attempts) {
    if (!secret || typeof salt !== 'string' || typeof wrapped !== 'string') continue;
    const raw = await unwrapDekRaw(wrapped, secret, salt, OFFLINE_UNLOCK_KDF.iterations).catch(() => null);
    if (raw && (await opensAStoredRow(db, scopeKey, raw))) return raw;
  }
  return null;
}

async function opensAStoredRow(db: LocalDatabase, scopeKey: LocalScopeKey, raw: Uint8Array<ArrayBuffer>): Promise<boolean> {
  const candidates: { payload: unknown; aad?: Uint8Array<ArrayBuffer> }[] = [];
  for (const operation of await db.pendingOperations.where('scopeKey').equals(scopeKey).limit(5).toArray()) {
    const payload = (operation as unknown as { payload?: unknown }).payload;
    const aad = isEncryptedPayloadV2(payload) ? encryptionAadV2(scopeKey, 'pendingOperations', operation.id) : undefined;
    candidates.push({ payload, aad });
  }
  for (const row of await db.referenceRows.where('scopeKey').equals(scopeKey).limit(5).toArray())
    candidates.push({ payload: row.payload });
  const key = await importDek(raw);
  for (const { payload, aad } of candidates) {
    if (!isEncryptedPayload(payload)) continue;
    try {
      await openWithKey(key, payload, aad);
      return true;
    } catch {
      // not sealed under this key
    }
  }
  return false;
}
