/** The clinic service's replica calls: status, bootstrap pages and pull pages, checked at the edge. */
import { z } from 'zod';
import { parsedJsonRequest } from '../../foundation/api/apiClient';
import { errorCode } from '../../foundation/contract/errorCodeContract';

export const DENTAL_SYNC_ROUTES = {
  status: '/tenant/sync/dental/status',
  bootstrap: '/tenant/sync/dental/bootstrap',
  pull: '/tenant/sync/dental/pull',
} as const;

export const DENTAL_SYNC_CURSOR_EXPIRED = errorCode('DENTAL_SYNC_CURSOR_EXPIRED');
export const V2_CURSOR_PREFIX = 'w2:';

const Row = z.record(z.string(), z.unknown());

export const DentalStatusSchema = z.object({
  latestEventId: z.string().nullable(),
  entityCounts: z.record(z.string(), z.number()).optional().default({}),
  patientScope: z.enum(['own', 'all']),
  syncCursor: z.string().nullish(),
});
export type DentalStatus = z.infer<typeof DentalStatusSchema>;

export const BootstrapPageSchema = z.object({
  entity: z.string(),
  rows: z.array(Row),
  nextCursor: z.string().nullable(),
  done: z.boolean(),
  latestEventId: z.string().nullable(),
  syncCursor: z.string().nullish(),
});
export type BootstrapPage = z.infer<typeof BootstrapPageSchema>;

export const DentalChangeSchema = z.object({
  id: z.string(),
  entityType: z.string(),
  entityId: z.string(),
  op: z.enum(['upsert', 'delete']),
  payload: Row.nullable(),
  createdAt: z.string(),
});

export const PullPageSchema = z.object({
  protocol: z.literal(2).optional(),
  changes: z.array(DentalChangeSchema),
  nextCursor: z.string().nullable(),
  done: z.boolean(),
  latestEventId: z.string().nullable(),
  cursorExpired: z.boolean().optional(),
});
export type PullPage = z.infer<typeof PullPageSchema>;

export interface ReplicaApi {
  status(): Promise<DentalStatus>;
  bootstrap(request: { deviceId: string; entity: string; cursor: string | null; limit: number }): Promise<BootstrapPage>;
  pull(request: { deviceId: string; cursor: string | null; limit: number; protocol?: 2 }): Promise<PullPage>;
}

export function createReplicaApi(tenantId: string): ReplicaApi {
  const post = <S extends z.ZodType>(route: string, schema: S, body: unknown) =>
    parsedJsonRequest(route, schema, { method: 'POST', tenantId, allowUnauthorized: true, body: JSON.stringify(body) });
  return {
    status: () => parsedJsonRequest(DENTAL_SYNC_ROUTES.status, DentalStatusSchema, { tenantId, allowUnauthorized: true }),
    bootstrap: (request) => post(DENTAL_SYNC_ROUTES.bootstrap, BootstrapPageSchema, request),
    pull: (request) => post(DENTAL_SYNC_ROUTES.pull, PullPageSchema, request),
  };
}
