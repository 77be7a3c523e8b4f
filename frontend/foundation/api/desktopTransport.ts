/**
 * The desktop transport: every clinic-service exchange is performed by the
 * host's `api_request` command, which holds the session cookies. The client
 * keeps its readable cookie map in step with each answer.
 */
import { z } from 'zod';
import { HostCommandError, invokeHost } from '../desktop/bridge';
import { CSRF_COOKIE_NAME, mergeReadableCookies, readReadableCookie } from '../desktop/readableCookies';
import { base64ToBytes, bytesToBase64 } from './base64';

export const UNSUPPORTED_BODY_ERROR = 'DESKTOP_TRANSPORT_UNSUPPORTED_BODY';

/** How the host's rejection text begins when it refused the request itself rather than failed to carry it. */
export const HOST_REQUEST_REFUSED_PREFIX = 'REQUEST_REFUSED: ';

/** True for a rejection of `api_request` in which the host refused the request itself. */
export function isHostRequestRefusal(error: unknown): boolean {
  return error instanceof HostCommandError && error.message.startsWith(HOST_REQUEST_REFUSED_PREFIX);
}
export const CSRF_HEADER = 'X-CSRF-Token';

const SAFE_METHODS: ReadonlySet<string> = new Set(['GET', 'HEAD', 'OPTIONS']);

export function isUnsafeMethod(method: string): boolean {
  return !SAFE_METHODS.has(method.toUpperCase());
}

export interface ConvertedBody {
  bodyText: string | null;
  bodyBase64: string | null;
  bodyIsBase64: boolean;
}

/** Body kinds the transport carries: text, URL-encoded form, or binary. */
export type TransportBody = string | URLSearchParams | Blob | ArrayBuffer | ArrayBufferView | null | undefined;

export async function convertBody(body: unknown): Promise<ConvertedBody> {
  if (body === null || body === undefined) return { bodyText: null, bodyBase64: null, bodyIsBase64: false };
  if (typeof body === 'string') return { bodyText: body, bodyBase64: null, bodyIsBase64: false };
  if (body instanceof URLSearchParams) return { bodyText: body.toString(), bodyBase64: null, bodyIsBase64: false };
  let bytes: Uint8Array;
  if (body instanceof Blob) bytes = new Uint8Array(await body.arrayBuffer());
  else if (body instanceof ArrayBuffer) bytes = new Uint8Array(body);
  else if (ArrayBuffer.isView(body)) bytes = new Uint8Array(body.buffer, body.byteOffset, body.byteLength);
  else throw new TypeError(UNSUPPORTED_BODY_ERROR);
  return { bodyText: null, bodyBase64: bytesToBase64(bytes), bodyIsBase64: true };
}

/** The result of `api_request`. */
export const ApiResponseRecordSchema = z.object({
  status: z.number().int(),
  headers: z.record(z.string(), z.unknown()).nullish(),
  bodyBase64: z.string().nullish(),
  readableCookies: z.record(z.string(), z.unknown()).nullish(),
  /** The host's session epoch under which the request was sent; hosts before epochs leave it out. */
  sessionEpoch: z.number().int().nonnegative().nullish(),
});

/** One exchange through the host: the response and the session epoch it was sent under, when reported. */
export interface NativeExchange {
  response: Response;
  sessionEpoch?: number;
}

export interface NativeRequest {
  method: string;
  headers?: HeadersInit;
  body?: unknown;
}

/** Statuses whose responses cannot carry a body. */
const NULL_BODY_STATUSES: ReadonlySet<number> = new Set([101, 103, 204, 205, 304]);

function plainHeaders(headers: Headers): Record<string, string> {
  const plain: Record<string, string> = {};
  headers.forEach((value, name) => {
    plain[name] = value;
  });
  return plain;
}

function responseHeaders(source: Record<string, unknown> | null | undefined): Headers {
  const headers = new Headers();
  for (const [name, value] of Object.entries(source ?? {})) {
    if (typeof value === 'string') headers.set(name, value);
  }
  return headers;
}

/** Performs one exchange through the host and builds a standard response from its answer. */
export async function nativeFetch(url: string, request: NativeRequest): Promise<Response> {
  return (await nativeExchange(url, request)).response;
}

/** Like nativeFetch, keeping the session epoch the host reports with the answer. */
export async function nativeExchange(url: string, request: NativeRequest): Promise<NativeExchange> {
  const method = request.method.toUpperCase();
  const headers = new Headers(request.headers);
  if (isUnsafeMethod(method) && !headers.has(CSRF_HEADER)) {
    const csrf = readReadableCookie(CSRF_COOKIE_NAME);
    if (csrf) headers.set(CSRF_HEADER, csrf);
  }
  if (request.body instanceof URLSearchParams && !headers.has('content-type')) {
    headers.set('content-type', 'application/x-www-form-urlencoded;charset=UTF-8');
  }
  const body = await convertBody(request.body);
  const result = ApiResponseRecordSchema.parse(
    await invokeHost('api_request', { request: { method, url, headers: plainHeaders(headers), ...body } }),
  );
  mergeReadableCookies(result.readableCookies);
  const bytes = base64ToBytes(result.bodyBase64 ?? '');
  const responseBody = NULL_BODY_STATUSES.has(result.status) || bytes.length === 0 ? null : bytes;
  const response = new Response(responseBody, { status: result.status, headers: responseHeaders(result.headers) });
  return typeof result.sessionEpoch === 'number' ? { response, sessionEpoch: result.sessionEpoch } : { response };
}
