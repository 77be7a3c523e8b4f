/** The one error type for every failed clinic-service call. */

export interface ApiFieldError {
  field: string;
  code: string;
  message?: string;
}

export interface ApiErrorInit {
  status: number;
  body: unknown;
  /** The request id of the exchange, when there was one. */
  requestId?: string | null;
  method?: string;
  route: string;
  durationMs: number;
}

type JsonObject = Record<string, unknown>;

function asObject(value: unknown): JsonObject | undefined {
  return value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as JsonObject) : undefined;
}

function text(value: unknown): string | undefined {
  return typeof value === 'string' ? value : undefined;
}

function bodyRequestId(body: JsonObject | undefined): string | undefined {
  const nested = asObject(body?.error);
  return (
    text(body?.requestId) ?? text(body?.correlationId) ?? text(nested?.requestId) ?? text(nested?.correlationId)
  );
}

function bodyCode(body: JsonObject | undefined): string | undefined {
  return text(body?.code) ?? text(asObject(body?.error)?.code);
}

function bodyFieldErrors(body: JsonObject | undefined): ApiFieldError[] {
  const list = body?.fieldErrors;
  if (!Array.isArray(list)) return [];
  const fieldErrors: ApiFieldError[] = [];
  for (const entry of list) {
    const item = asObject(entry);
    const field = text(item?.field);
    const code = text(item?.code);
    if (field === undefined || code === undefined) continue;
    const message = text(item?.message);
    fieldErrors.push(message === undefined ? { field, code } : { field, code, message });
  }
  return fieldErrors;
}

/**
 * The body's non-blank `message`, followed by ": " and the field names when
 * there are field errors; otherwise "API request failed with status N".
 */
export function apiErrorMessage(status: number, body: unknown, fieldErrors: readonly ApiFieldError[]): string {
  const message = text(asObject(body)?.message);
  if (message === undefined || message.trim() === '') return `API request failed with status ${status}`;
  return fieldErrors.length > 0 ? `${message}: ${fieldErrors.map((error) => error.field).join(', ')}` : message;
}

export class ApiError extends Error {
  readonly status: number;
  readonly body: unknown;
  readonly requestId: string | null;
  readonly code: string | null;
  readonly fieldErrors: readonly ApiFieldError[];
  readonly method: string;
  readonly route: string;
  readonly durationMs: number;

  constructor(init: ApiErrorInit) {
    const object = asObject(init.body);
    const fieldErrors = bodyFieldErrors(object);
    super(apiErrorMessage(init.status, init.body, fieldErrors));
    this.name = 'ApiError';
    this.status = init.status;
    this.body = init.body;
    this.requestId = init.requestId || bodyRequestId(object) || null;
    this.code = bodyCode(object) ?? null;
    this.fieldErrors = fieldErrors;
    this.method = init.method ?? 'GET';
    this.route = init.route;
    this.durationMs = Math.max(0, Math.round(init.durationMs));
  }
}

export function isApiError(error: unknown): error is ApiError {
  return error instanceof ApiError;
}

/** Body of the status-0 errors raised without a response. */
export const NETWORK_ERROR_CODE = 'NETWORK_ERROR';
export const OFFLINE_ERROR_BODY = Object.freeze({ code: NETWORK_ERROR_CODE, message: 'offline' });
export const NETWORK_FAILURE_BODY = Object.freeze({ code: NETWORK_ERROR_CODE, message: 'network_error' });

/**
 * Body of the status-0 error raised when the host refused the request itself
 * (a method, address, header or body it does not accept): sending it again
 * cannot succeed.
 */
export const REQUEST_REFUSED_CODE = 'REQUEST_REFUSED';
export const REQUEST_REFUSED_BODY = Object.freeze({ code: REQUEST_REFUSED_CODE, message: 'request_refused' });

/** Body of the error raised, with the answer's status, when a success answer to a JSON request is not JSON. */
export const INVALID_RESPONSE_CODE = 'INVALID_RESPONSE';
export const INVALID_RESPONSE_BODY = Object.freeze({ code: INVALID_RESPONSE_CODE, message: 'invalid_response' });
