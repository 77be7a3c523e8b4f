// Another client of the clinic service for end-to-end tests: a device of its own that pushes sync
// operations straight to the service, over HTTP.
import { signInOverHttp } from './service.mjs';

/** Signs the demo owner in over HTTP, registers a device and takes a lease; resolves to its calls. */
export async function anotherClient(service) {
  const call = await signInOverHttp(service, service.owner.email, service.owner.password);
  const { memberships } = await call('GET', '/auth/memberships');
  const tenantId = (memberships.find((m) => m.tenantDisplayName.includes('Dental')) ?? memberships[0]).tenantId;
  const { userId } = await call('GET', '/auth/session');
  const { branches } = await call('GET', '/tenant/branches?limit=1', { tenantId });
  const { deviceId } = await call('POST', '/tenant/sync/device', { tenantId, body: { label: 'Another client', deviceId: crypto.randomUUID() } });
  const { lease } = await call('POST', '/tenant/sync/lease', { tenantId, body: { deviceId } });
  let sequence = 0;
  const operation = (kind, payload, id = crypto.randomUUID()) => {
    const at = new Date().toISOString();
    sequence += 1;
    return {
      operationId: id, tenantId, branchId: branches[0].id, userId, deviceId, sequenceNumber: sequence, kind, payloadVersion: 1, payload,
      idempotencyKey: id, envelope: { policyLeaseId: lease.policyLeaseId, configVersion: 1, rulesetVersion: 1, clientCreatedAt: at }, clientCreatedAt: at,
    };
  };
  return {
    call,
    tenantId,
    deviceId,
    userId,
    branchId: branches[0].id,
    lease,
    operation,
    push: (kind, payload) => call('POST', '/tenant/sync/v2/push', { tenantId, body: { deviceId, operations: [operation(kind, payload)] } }),
    /** Pushes ready operations, as this client's device unless another device of the same user is named. */
    pushOperations: (operations, asDevice = deviceId) => call('POST', '/tenant/sync/v2/push', { tenantId, body: { deviceId: asDevice, operations } }),
    pull: (cursor) => call('POST', '/tenant/sync/dental/pull', { tenantId, body: { deviceId, cursor, limit: 1, protocol: 2 } }),
  };
}


/** In the page: the outbox rows of the window's local database as { id, held, error }. */
export const OUTBOX_ROWS_SCRIPT = `
  const done = arguments[arguments.length - 1];
  const open = indexedDB.open('orvane-local');
  open.onsuccess = () => {
    const request = open.result.transaction('pendingOperations').objectStore('pendingOperations').getAll();
    request.onsuccess = () => { done(request.result.map((r) => ({ id: r.id, held: r.needsAttention === true, error: r.lastError }))); open.result.close(); };
  };`;

/** The replica's state and its patient row ids, read in the page. */
export const REPLICA_SCRIPT = `
  const done = arguments[arguments.length - 1];
  const open = indexedDB.open('orvane-local');
  // Before the program made its database this must not make one.
  // (the same guard is used by the outbox scripts below)
  open.onupgradeneeded = () => open.transaction.abort();
  open.onerror = () => done({ bootstrapped: false, patients: [] });
  open.onsuccess = () => {
    const db = open.result;
    if (!db.objectStoreNames.contains('scopeMeta')) {
      db.close();
      return done({ bootstrapped: false, patients: [] });
    }
    const tx = db.transaction(['scopeMeta', 'dentalPatients']);
    const metas = tx.objectStore('scopeMeta').getAll();
    const patients = tx.objectStore('dentalPatients').getAll();
    tx.oncomplete = () => {
      const meta = metas.result[0] || {};
      done({
        bootstrapped: meta.dentalBootstrapComplete === true,
        state: meta.dentalSyncState,
        error: meta.dentalLastError || null,
        cursor: meta.dentalSyncCursor || null,
        patients: patients.result.map((row) => row.entityId),
      });
      db.close();
    };
  };`;
