/**
 * Discovery before sign-in: is there an offline install on this device, is
 * there a network, and does the service answer? The answer picks the
 * anonymous flow's first screen.
 */
import type { ServiceProbeOutcome } from '../session/serviceProbe';

export { DISCOVERY_PROBE_TIMEOUT_MS, probeOutcomeOf, probeService, type ServiceProbeOutcome } from '../session/serviceProbe';

export type AnonymousMode = 'checking' | 'login' | 'cold-unlock' | 'network-unavailable' | 'service-unavailable';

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
