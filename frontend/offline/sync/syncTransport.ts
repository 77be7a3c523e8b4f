/**
 * The four sync calls to the clinic service. Each goes through the API client
 * with the tenant and without raising the signed-out event (a 401 fails the
 * call and the engine pauses). Device registration is shared by concurrent
 * callers and remembered for the window once it succeeded.
 */
import type { z } from 'zod';
import { isApiError } from '../../foundation/api/apiError';
import { jsonRequest, parsedJsonRequest } from '../../foundation/api/apiClient';
import { OFFLINE_TELEMETRY_REJECTED, OFFLINE_TELEMETRY_ROUTE, type OfflineTelemetryBody } from './offlineTelemetry';
import { feedSessionEvent } from '../../foundation/session/sessionStateStore';
import { deviceLabelOf } from './deviceLabel';
import {
  CommercialPushAnswerSchema,
  DentalPushAnswerSchema,
  DeviceAnswerSchema,
  LeaseAnswerSchema,
  type CommercialPushAnswer,
  type CommercialPushRequest,
  type DentalPushAnswer,
  type DentalPushRequest,
  type PolicyLease,
} from './syncAnswers';
import { syncNotAllowedError } from './syncErrors';

export interface SyncTransport {
  ensureDevice(): Promise<string>;
  issueLease(deviceId: string): Promise<PolicyLease>;
  pushDental(request: DentalPushRequest): Promise<DentalPushAnswer>;
  pushCommercial(request: CommercialPushRequest): Promise<CommercialPushAnswer>;
}

export const SYNC_ROUTES = {
  device: '/tenant/sync/device',
  lease: '/tenant/sync/lease',
  dentalPush: '/tenant/sync/v2/push',
  commercialPush: '/tenant/sync/push',
} as const;

export interface ApiSyncTransportOptions {
  tenantId: string;
  syncAllowed: () => boolean;
  deviceId: () => Promise<string>;
  replaceDeviceId: (deviceId: string) => Promise<void>;
  /** Dental pushes carry the rollback-drain flag while the offline writes are switched off. */
  rollbackDrain: boolean;
  userAgent?: () => string;
}

/** Registrations this window made, by tenant and device id; requests in flight by the same key. */
const registered = new Set<string>();
const registering = new Map<string, Promise<string>>();

function post<Schema extends z.ZodType>(route: string, schema: Schema, tenantId: string, body: unknown): Promise<z.infer<Schema>> {
  return parsedJsonRequest(route, schema, { method: 'POST', tenantId, allowUnauthorized: true, body: JSON.stringify(body) });
}

export function createApiSyncTransport(options: ApiSyncTransportOptions): SyncTransport {
  const userAgent = options.userAgent ?? (() => (typeof navigator === 'undefined' ? '' : navigator.userAgent));

  async function register(deviceId: string): Promise<string> {
    try {
      const answer = await post(SYNC_ROUTES.device, DeviceAnswerSchema, options.tenantId, {
        label: deviceLabelOf(userAgent()).label.slice(0, 128),
        deviceId,
      });
      if (answer.deviceId !== deviceId) await options.replaceDeviceId(answer.deviceId);
      registered.add(`${options.tenantId}|${answer.deviceId}`);
      return answer.deviceId;
    } catch (error) {
      if (isApiError(error) && error.status === 403) feedSessionEvent('sync_forbidden');
      throw error;
    }
  }

  return {
    async ensureDevice() {
      if (!options.syncAllowed()) throw syncNotAllowedError();
      const deviceId = await options.deviceId();
      const key = `${options.tenantId}|${deviceId}`;
      if (registered.has(key)) return deviceId;
      let request = registering.get(key);
      if (!request) {
        request = register(deviceId).finally(() => registering.delete(key));
        registering.set(key, request);
      }
      return request;
    },
    async issueLease(deviceId) {
      return (await post(SYNC_ROUTES.lease, LeaseAnswerSchema, options.tenantId, { deviceId })).lease;
    },
    pushDental(request) {
      const body = options.rollbackDrain ? { ...request, rollbackDrain: true } : request;
      return post(SYNC_ROUTES.dentalPush, DentalPushAnswerSchema, options.tenantId, body);
    },
    pushCommercial(request) {
      return post(SYNC_ROUTES.commercialPush, CommercialPushAnswerSchema, options.tenantId, request);
    },
  };
}

/** Forgets this window's registrations (sign-out, tests). */
export function forgetDeviceRegistrations(): void {
  registered.clear();
}

/** Sends recorded offline telemetry; a refusal fails with "OFFLINE_TELEMETRY_REJECTED" so the counters are kept. */
export function postTelemetry(tenantId: string) {
  return async (body: OfflineTelemetryBody): Promise<void> => {
    try {
      await jsonRequest(OFFLINE_TELEMETRY_ROUTE, { method: 'POST', tenantId, allowUnauthorized: true, body: JSON.stringify(body) });
    } catch (error) {
      throw new Error(OFFLINE_TELEMETRY_REJECTED, { cause: error });
    }
  };
}
