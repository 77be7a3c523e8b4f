/**
 * Test support: a clinic service behind the fake host bridge. Each route
 * ("METHOD /v1/path", without query) is answered by a handler; a handler may
 * return a promise to hold the answer back. Requests are recorded. The host
 * side keeps a session epoch: each answer reports the epoch its request was
 * sent under, an answer that sets a session moves the epoch on, and
 * `session_clear` answers as the host does.
 */
import { createFakeSessionEpoch, installFakeHostBridge, type FakeHostBridge, type FakeSessionEpoch } from '../desktop/fakeHostBridge';

export interface FakeAnswer {
  status: number;
  body?: unknown;
  readableCookies?: Record<string, string>;
  /** The answer sets a new session cookie (a sign-in or a rotation). */
  setsSession?: boolean;
}

export interface FakeServiceRequest {
  method: string;
  path: string;
  query: URLSearchParams;
  headers: Record<string, string>;
  body: unknown;
}

export type FakeRouteHandler = (request: FakeServiceRequest) => FakeAnswer | Promise<FakeAnswer>;

export interface FakeClinicService {
  host: FakeHostBridge;
  routes: Map<string, FakeRouteHandler>;
  requests: FakeServiceRequest[];
  /** Requests to one route ("GET /v1/auth/session"). */
  requestsTo(route: string): FakeServiceRequest[];
  hostSession: { hasSession: boolean; hasCsrf: boolean; readableCookies?: Record<string, string> };
  /** The host's session epoch; starts at 1, as after one sign-in. */
  sessionEpoch: FakeSessionEpoch;
}

function encodeBody(body: unknown): string {
  if (body === undefined) return '';
  const bytes = new TextEncoder().encode(JSON.stringify(body));
  let binary = '';
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary);
}

export const json = (status: number, body?: unknown): FakeAnswer => ({ status, body });

export function installFakeClinicService(routes: Record<string, FakeRouteHandler> = {}): FakeClinicService {
  const table = new Map(Object.entries(routes));
  const requests: FakeServiceRequest[] = [];
  const service: FakeClinicService = {
    host: undefined as unknown as FakeHostBridge,
    routes: table,
    requests,
    requestsTo: (route) => requests.filter((request) => `${request.method} ${request.path}` === route),
    hostSession: { hasSession: false, hasCsrf: false },
    sessionEpoch: createFakeSessionEpoch(1),
  };
  service.host = installFakeHostBridge({
    session_status: () => service.hostSession,
    session_clear: (args) => service.sessionEpoch.clear(args),
    realtime_disconnect: () => null,
    api_request: async (args) => {
      const sent = args?.request as { method: string; url: string; headers: Record<string, string>; bodyText: string | null };
      const url = new URL(sent.url);
      const path = url.pathname.replace(/^\/api/, '');
      const request: FakeServiceRequest = {
        method: sent.method,
        path,
        query: url.searchParams,
        headers: sent.headers,
        body: sent.bodyText ? (JSON.parse(sent.bodyText) as unknown) : undefined,
      };
      requests.push(request);
      const sentUnder = service.sessionEpoch.current;
      const handler = table.get(`${sent.method} ${path}`);
      const answer = handler ? await handler(request) : json(404, { code: 'NOT_FOUND', message: 'no route' });
      if (answer.setsSession) service.sessionEpoch.advance();
      return {
        status: answer.status,
        headers: { 'content-type': 'application/json' },
        bodyBase64: encodeBody(answer.body),
        sessionEpoch: sentUnder,
        ...(answer.readableCookies ? { readableCookies: answer.readableCookies } : {}),
      };
    },
  });
  return service;
}

/** A promise with its resolver, for answers that arrive when the test says so. */
export function deferred<T>(): { promise: Promise<T>; resolve: (value: T) => void } {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((settle) => {
    resolve = settle;
  });
  return { promise, resolve };
}
