/**
 * The service probe before sign-in: does the clinic service answer the
 * session route, and how? Used by the anonymous flow's discovery.
 */
import { isApiError } from '../api/apiError';
import { rawRequest } from '../api/apiClient';

export type ServiceProbeOutcome = 'server_error' | 'rejected' | 'reachable' | 'unreachable';

export const DISCOVERY_PROBE_TIMEOUT_MS = 1500;

/** What a status says about the service: 0 is no answer. */
export function probeOutcomeOf(status: number): ServiceProbeOutcome {
  if (status >= 500) return 'server_error';
  if (status === 401 || status === 403) return 'rejected';
  return status > 0 ? 'reachable' : 'unreachable';
}

let probeInFlight: Promise<ServiceProbeOutcome> | null = null;

/** GET /auth/session, allowing a 401; concurrent probes share one request. */
export function probeService(): Promise<ServiceProbeOutcome> {
  probeInFlight ??= (async () => {
    try {
      // The desktop transport does not honour the abort: the host gives up on its own.
      const signal = typeof AbortSignal.timeout === 'function' ? AbortSignal.timeout(DISCOVERY_PROBE_TIMEOUT_MS) : undefined;
      return probeOutcomeOf((await rawRequest('/auth/session', { allowUnauthorized: true, signal })).status);
    } catch (error) {
      return isApiError(error) ? probeOutcomeOf(error.status) : 'unreachable';
    }
  })().finally(() => {
    probeInFlight = null;
  });
  return probeInFlight;
}
