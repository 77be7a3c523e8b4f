/**
 * The API version check: does the service still serve this client's API
 * version? Only a 404 whose code is UNSUPPORTED_API_VERSION says no; any
 * other answer, or none, says yes.
 */
import { nativeFetch } from '../api/desktopTransport';
import { absoluteUrl } from '../api/routes';

export const API_VERSION_PROBE_ROUTE = '/v1/business-templates';
export const UNSUPPORTED_API_VERSION = 'UNSUPPORTED_API_VERSION';

function errorCode(body: unknown): unknown {
  if (body === null || typeof body !== 'object') return undefined;
  const record = body as Record<string, unknown>;
  if (record.code !== undefined) return record.code;
  const nested = record.error;
  return nested !== null && typeof nested === 'object' ? (nested as Record<string, unknown>).code : undefined;
}

/** True unless the service says this API version is no longer served. */
export async function isApiVersionSupported(): Promise<boolean> {
  try {
    const response = await nativeFetch(absoluteUrl(API_VERSION_PROBE_ROUTE), { method: 'GET' });
    if (response.status !== 404) return true;
    const body: unknown = await response.json().catch(() => null);
    return errorCode(body) !== UNSUPPORTED_API_VERSION;
  } catch {
    return true;
  }
}
