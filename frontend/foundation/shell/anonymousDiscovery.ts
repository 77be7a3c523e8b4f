/**
 * Discovery before sign-in: is there an offline install on this device, is
 * there a network, and does the service answer? The answer picks the
 * anonymous flow's first screen.
 */
import { isApiError } from '../api/apiError';
import { rawRequest } from '../api/apiClient';

export type AnonymousMode = 'checking' | 'login' | 'cold-unlock' | 'network-unavailable' | 'service-unavailable';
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

export interface DiscoveryFacilities {
  hasOfflineInstall: () => Promise<boolean>;
  isOnline: () => boolean;
  probe: () => Promise<ServiceProbeOutcome>;
}

const MODE_BY_OUTCOME: Readonly<Record<ServiceProbeOutcome, (hasInstall: boolean) => AnonymousMode>> = {
  server_error: () => 'service-unavailable',
  rejected: () => 'login',
  unreachable: (hasInstall) => (hasInstall ? 'cold-unlock' : 'network-unavailable'),
  reachable: () => 'login',
};

export async function discoverAnonymousMode(facilities: DiscoveryFacilities): Promise<AnonymousMode> {
  try {
    const hasInstall = await facilities.hasOfflineInstall();
    if (!facilities.isOnline()) return hasInstall ? 'cold-unlock' : 'network-unavailable';
    return MODE_BY_OUTCOME[await facilities.probe()](hasInstall);
  } catch {
    return 'network-unavailable';
  }
}
