/**
 * The per-scope device id: kept in the scope metadata and mirrored in local
 * storage, so that a rebuilt database adopts the id the device already had.
 */
import { createUuidV7 } from './uuidV7';
import type { LocalScopeContext } from './localScopeContext';
import { readStoredDeviceId, writeStoredDeviceId } from './localStorageKeys';
import { createScopeMetaDefaults, updateScopeMeta } from './scopeMeta';

/** What the device id needs of a scoped context: the database, the scope and the local-storage mirror. */
export type DeviceIdContext = Pick<LocalScopeContext, 'db' | 'scopeKey' | 'storage'>;

/** Requests in flight, per database and scope: overlapping requests share one answer. */
const inFlight = new WeakMap<object, Map<string, Promise<string>>>();

function computeDeviceId({ db, scopeKey, storage }: DeviceIdContext): Promise<string> {
  return db.transaction('rw', db.scopeMeta, async () => {
    const meta = (await db.scopeMeta.get(scopeKey)) ?? createScopeMetaDefaults(scopeKey);
    if (meta.deviceId) {
      writeStoredDeviceId(storage, scopeKey, meta.deviceId);
      return meta.deviceId;
    }
    const adopted = readStoredDeviceId(storage, scopeKey);
    const deviceId = adopted ?? createUuidV7();
    await db.scopeMeta.put({ ...meta, deviceId });
    if (!adopted) writeStoredDeviceId(storage, scopeKey, deviceId);
    return deviceId;
  });
}

export function ensureDeviceId(context: DeviceIdContext): Promise<string> {
  let byScope = inFlight.get(context.db);
  if (!byScope) {
    byScope = new Map();
    inFlight.set(context.db, byScope);
  }
  const pending = byScope.get(context.scopeKey);
  if (pending) return pending;
  const started = computeDeviceId(context).finally(() => byScope.delete(context.scopeKey));
  byScope.set(context.scopeKey, started);
  return started;
}

/** Stores a device id the clinic service assigned. */
export async function replaceDeviceId(context: LocalScopeContext, deviceId: string): Promise<void> {
  await updateScopeMeta(context.db, context.scopeKey, { deviceId });
  writeStoredDeviceId(context.storage, context.scopeKey, deviceId);
}
