/**
 * A signed-in caller of the clinic service from Node (fault runs and
 * benchmarks): the session and CSRF cookies of a password sign-in, the tenant
 * header, and failures as the API client's errors (status 0 when no answer came).
 */
import { ApiError } from '../../../foundation/api/apiError';
import { DentalPushAnswerSchema, CommercialPushAnswerSchema, DeviceAnswerSchema, LeaseAnswerSchema } from '../syncAnswers';
import { SYNC_ROUTES, type SyncTransport } from '../syncTransport';

export interface NodeServiceClient {
  tenantId: string;
  call(method: string, route: string, body?: unknown, origin?: string): Promise<unknown>;
}

export async function signInNode(apiBase: string, email: string, password: string): Promise<NodeServiceClient> {
  const login = await fetch(`${apiBase}/v1/auth/login`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ email, password }),
  });
  if (!login.ok) throw new Error(`sign-in failed: ${login.status} ${await login.text()}`);
  const cookies = Object.fromEntries(login.headers.getSetCookie().map((line) => line.split(';')[0]!.split('=').map((part) => part.trim()) as [string, string]));
  const cookie = Object.entries(cookies)
    .map(([name, value]) => `${name}=${value}`)
    .join('; ');
  let tenantId = '';
  async function call(method: string, route: string, body?: unknown, base: string = apiBase): Promise<unknown> {
    let response: Response;
    try {
      response = await fetch(`${base}/v1${route}`, {
        method,
        headers: {
          cookie,
          'x-csrf-token': cookies.orvane_csrf ?? '',
          ...(tenantId ? { 'x-tenant-id': tenantId } : {}),
          ...(body === undefined ? {} : { 'content-type': 'application/json' }),
        },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
    } catch {
      throw new ApiError({ status: 0, body: { code: 'NETWORK_ERROR' }, route, method, durationMs: 0 });
    }
    let parsed: unknown = null;
    try {
      const text = await response.text();
      parsed = text === '' ? null : (JSON.parse(text) as unknown);
    } catch {
      if (response.ok) throw new ApiError({ status: response.status, body: { code: 'INVALID_RESPONSE' }, route, method, durationMs: 0 });
    }
    if (!response.ok) throw new ApiError({ status: response.status, body: parsed ?? undefined, route, method, durationMs: 0 });
    return parsed;
  }
  const { memberships } = (await call('GET', '/auth/memberships')) as { memberships: { tenantId: string; tenantDisplayName: string }[] };
  const dental = memberships.find((membership) => membership.tenantDisplayName.includes('Dental')) ?? memberships[0];
  if (!dental) throw new Error('the signed-in user has no clinic');
  tenantId = dental.tenantId;
  return { tenantId, call };
}

/** The engine's transport over a Node caller, sent to `origin` (the service or a proxy in front of it). */
export function nodeSyncTransport(client: NodeServiceClient, deviceId: () => Promise<string>, origin?: string): SyncTransport {
  let registered: string | null = null;
  return {
    async ensureDevice() {
      const id = await deviceId();
      if (registered === id) return id;
      const answer = DeviceAnswerSchema.parse(await client.call('POST', SYNC_ROUTES.device, { label: 'Fault run', deviceId: id }, origin));
      registered = answer.deviceId;
      return answer.deviceId;
    },
    async issueLease(id) {
      return LeaseAnswerSchema.parse(await client.call('POST', SYNC_ROUTES.lease, { deviceId: id }, origin)).lease;
    },
    async pushDental(request) {
      return DentalPushAnswerSchema.parse(await client.call('POST', SYNC_ROUTES.dentalPush, request, origin));
    },
    async pushCommercial(request) {
      return CommercialPushAnswerSchema.parse(await client.call('POST', SYNC_ROUTES.commercialPush, request, origin));
    },
  };
}
