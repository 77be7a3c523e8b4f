/**
 * The API client: every call to the clinic service goes through here. It
 * builds the address, adds the correlation, tenant, branch and CSRF headers,
 * refuses requests that must not leave the machine, hands the exchange to
 * the desktop transport and turns failures into ApiError.
 */
import type { z } from 'zod';
import { CSRF_COOKIE_NAME, readReadableCookie } from '../desktop/readableCookies';
import { ApiError, INVALID_RESPONSE_BODY, NETWORK_FAILURE_BODY, OFFLINE_ERROR_BODY, REQUEST_REFUSED_BODY } from './apiError';
import { CSRF_HEADER, isHostRequestRefusal, isUnsafeMethod, nativeExchange, type NativeExchange, type TransportBody } from './desktopTransport';
import { isRefusedByLocalGate } from './localGate';
import { defaultRequestContext } from './requestContext';
import { absoluteUrl, normalizeRoute } from './routes';
import { dispatchUnauthorized } from './unauthorized';

export interface ApiRequestOptions {
  method?: string;
  headers?: HeadersInit;
  body?: TransportBody;
  signal?: AbortSignal;
  tenantId?: string | null;
  branchId?: string | null;
  allowUnauthorized?: boolean;
  requestId?: string;
}

export interface ApiRawResponse {
  response: Response;
  status: number;
  requestId: string;
  durationMs: number;
  route: string;
  method: string;
  /** The host's session epoch under which the request was sent, when the host reports it. */
  sessionEpoch?: number;
}

function elapsedSince(start: number): number {
  return Math.round(performance.now() - start);
}

function prepareHeaders(method: string, requestId: string, options: ApiRequestOptions): Headers {
  const headers = new Headers(options.headers);
  headers.set('x-request-id', requestId);
  headers.set('x-correlation-id', requestId);
  const context = defaultRequestContext();
  const tenantId = options.tenantId ?? context.tenantId;
  const branchId = options.branchId ?? context.branchId;
  if (tenantId) headers.set('X-Tenant-Id', tenantId);
  if (branchId) headers.set('X-Branch-Id', branchId);
  if (isUnsafeMethod(method)) {
    const csrf = readReadableCookie(CSRF_COOKIE_NAME);
    if (csrf) headers.set(CSRF_HEADER, csrf);
  }
  // Bodies the client builds by hand are JSON text.
  if (typeof options.body === 'string' && !headers.has('content-type')) headers.set('content-type', 'application/json');
  return headers;
}

/** Performs the exchange and returns the response whatever its status. */
export async function rawRequest(route: string, options: ApiRequestOptions = {}): Promise<ApiRawResponse> {
  const start = performance.now();
  const method = (options.method ?? 'GET').toUpperCase();
  const normalized = normalizeRoute(route);
  const requestId = options.requestId ?? crypto.randomUUID();
  const headers = prepareHeaders(method, requestId, options);
  options.signal?.throwIfAborted();

  const failure = (body: object) =>
    new ApiError({ status: 0, body, requestId, method, route: normalized, durationMs: elapsedSince(start) });

  if (isRefusedByLocalGate(method, normalized)) throw failure(OFFLINE_ERROR_BODY);

  let exchange: NativeExchange;
  try {
    exchange = await nativeExchange(absoluteUrl(normalized), { method, headers, body: options.body });
  } catch (error) {
    // The host's own refusal will not change on a retry; anything else is a failed transfer.
    throw failure(isHostRequestRefusal(error) ? REQUEST_REFUSED_BODY : NETWORK_FAILURE_BODY);
  }
  const { response, sessionEpoch } = exchange;
  const epoch = sessionEpoch === undefined ? {} : { sessionEpoch };

  const responseRequestId =
    response.headers.get('x-request-id') || response.headers.get('x-correlation-id') || requestId;
  if (response.status === 401 && !options.allowUnauthorized) {
    dispatchUnauthorized({ route: normalized, method, requestId: responseRequestId, ...epoch });
  }
  return {
    response,
    status: response.status,
    requestId: responseRequestId,
    durationMs: elapsedSince(start),
    route: normalized,
    method,
    ...epoch,
  };
}

async function readJsonBody(response: Response): Promise<unknown> {
  const text = await response.text();
  return text === '' ? null : (JSON.parse(text) as unknown);
}

/**
 * A raw request whose success body is parsed as JSON and whose failure
 * becomes an ApiError; a success body that is not JSON is an ApiError too
 * (code INVALID_RESPONSE, with the answer's status).
 */
export async function jsonRequest(route: string, options: ApiRequestOptions = {}): Promise<unknown> {
  const start = performance.now();
  const raw = await rawRequest(route, options);
  const failure = (body: unknown) =>
    new ApiError({ status: raw.status, body, requestId: raw.requestId, method: raw.method, route: raw.route, durationMs: elapsedSince(start) });
  if (raw.status >= 200 && raw.status <= 299) {
    try {
      return await readJsonBody(raw.response);
    } catch {
      throw failure(INVALID_RESPONSE_BODY);
    }
  }
  let body: unknown;
  try {
    body = await readJsonBody(raw.response);
  } catch {
    body = undefined;
  }
  throw failure(body ?? undefined);
}

/** A JSON request whose success body must match `schema`. */
export async function parsedJsonRequest<Schema extends z.ZodType>(
  route: string,
  schema: Schema,
  options: ApiRequestOptions = {},
): Promise<z.infer<Schema>> {
  return schema.parse(await jsonRequest(route, options));
}
