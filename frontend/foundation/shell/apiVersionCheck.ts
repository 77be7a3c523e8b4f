/**
 * The API version check: does the service still serve this client's API
 * version? Only a 404 whose code is UNSUPPORTED_API_VERSION says no; any
 * other answer, or none, says yes.
 */
import { useEffect, useRef, useState } from 'react';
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

/**
 * Runs the check while online with a tenant and a user, again whenever one
 * of them changes; one check at a time (a change during a check runs one
 * more afterwards).
 */
export function useApiVersionSupported(online: boolean, tenantId: string | null, userId: string | null, check = isApiVersionSupported): boolean {
  const [supported, setSupported] = useState(true);
  const running = useRef(false);
  const rerun = useRef(false);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  useEffect(() => {
    if (!online || !tenantId || !userId) return;
    if (running.current) {
      rerun.current = true;
      return;
    }
    const run = async () => {
      running.current = true;
      try {
        do {
          rerun.current = false;
          const result = await check();
          if (mounted.current) setSupported(result);
        } while (rerun.current && mounted.current);
      } finally {
        running.current = false;
      }
    };
    void run();
  }, [online, tenantId, userId, check]);

  return supported;
}
