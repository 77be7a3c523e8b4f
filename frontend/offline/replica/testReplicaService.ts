/**
 * Test support: an in-memory clinic service for the replica cycle, with
 * entities by type, a change log with numbered events, cursors that can be
 * made to expire, and a hook that runs between bootstrap pages.
 */
import type { BootstrapPage, DentalStatus, PullPage, ReplicaApi } from './replicaApi';
import type { DentalChange } from './replicaStore';

export interface FakeReplicaService extends ReplicaApi {
  entities: Map<string, Map<string, Record<string, unknown>>>;
  log: DentalChange[];
  patientScope: 'own' | 'all';
  /** Cursors (event numbers) below this answer "expired". */
  expiredBefore: number;
  bootstrapRequests: string[];
  pullRequests: (string | null)[];
  onBootstrapPage?: (entity: string) => void;
  change(entityType: string, entityId: string, payload: Record<string, unknown> | null): void;
}

const cursorOf = (event: number) => `w2:${event}`;
const eventOf = (cursor: string | null) => (cursor === null ? 0 : Number(cursor.replace('w2:', '')));

export function fakeReplicaService(pageSize = 2): FakeReplicaService {
  const service: FakeReplicaService = {
    entities: new Map(),
    log: [],
    patientScope: 'all',
    expiredBefore: 0,
    bootstrapRequests: [],
    pullRequests: [],
    change(entityType, entityId, payload) {
      const table = service.entities.get(entityType) ?? new Map();
      service.entities.set(entityType, table);
      if (payload === null) table.delete(entityId);
      else table.set(entityId, payload);
      const id = String(service.log.length + 1);
      service.log.push({ id, entityType, entityId, op: payload === null ? 'delete' : 'upsert', payload, createdAt: new Date(Date.UTC(2026, 11, 13, 9, service.log.length)).toISOString() });
    },
    async status(): Promise<DentalStatus> {
      const latest = service.log.length;
      return {
        latestEventId: latest === 0 ? null : String(latest),
        entityCounts: Object.fromEntries([...service.entities].map(([type, rows]) => [type, rows.size])),
        patientScope: service.patientScope,
        syncCursor: cursorOf(latest),
      };
    },
    async bootstrap({ entity, cursor }): Promise<BootstrapPage> {
      service.bootstrapRequests.push(entity);
      const rows = [...(service.entities.get(entity)?.values() ?? [])];
      const start = cursor === null ? 0 : Number(cursor);
      const page = rows.slice(start, start + pageSize);
      service.onBootstrapPage?.(entity);
      const done = start + pageSize >= rows.length;
      const latest = service.log.length;
      return { entity, rows: page, nextCursor: done ? null : String(start + pageSize), done, latestEventId: latest === 0 ? null : String(latest) };
    },
    async pull({ cursor }): Promise<PullPage> {
      service.pullRequests.push(cursor);
      const after = eventOf(cursor);
      if (cursor !== null && after < service.expiredBefore) {
        return { protocol: 2, changes: [], nextCursor: cursor, done: true, latestEventId: String(service.log.length), cursorExpired: true };
      }
      const changes = service.log.slice(after, after + pageSize);
      const next = after + changes.length;
      return { protocol: 2, changes, nextCursor: cursorOf(next), done: next >= service.log.length, latestEventId: String(service.log.length), cursorExpired: false };
    },
  };
  return service;
}
