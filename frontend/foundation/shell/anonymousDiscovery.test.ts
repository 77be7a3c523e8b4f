import { describe, expect, it, vi } from 'vitest';
import { discoverAnonymousMode, probeOutcomeOf, type ServiceProbeOutcome } from './anonymousDiscovery';

describe('anonymous discovery', () => {
  it.each<[number, ServiceProbeOutcome]>([
    [0, 'unreachable'],
    [200, 'reachable'],
    [404, 'reachable'],
    [401, 'rejected'],
    [403, 'rejected'],
    [500, 'server_error'],
    [503, 'server_error'],
  ])('reads status %i as %s', (status, outcome) => {
    expect(probeOutcomeOf(status)).toBe(outcome);
  });

  it.each<[boolean, boolean, ServiceProbeOutcome, string]>([
    [true, true, 'server_error', 'service-unavailable'],
    [false, true, 'rejected', 'login'],
    [true, true, 'rejected', 'login'],
    [false, true, 'reachable', 'login'],
    [true, true, 'unreachable', 'cold-unlock'],
    [false, true, 'unreachable', 'network-unavailable'],
  ])('with install %s, online %s and a probe that says %s, goes to %s', async (hasInstall, online, outcome, mode) => {
    const probe = vi.fn(async () => outcome);
    await expect(discoverAnonymousMode({ hasOfflineInstall: async () => hasInstall, isOnline: () => online, probe })).resolves.toBe(mode);
  });

  it.each<[boolean, string]>([
    [true, 'cold-unlock'],
    [false, 'network-unavailable'],
  ])('offline with install %s goes to %s without any service call', async (hasInstall, mode) => {
    const probe = vi.fn(async (): Promise<ServiceProbeOutcome> => 'reachable');
    await expect(discoverAnonymousMode({ hasOfflineInstall: async () => hasInstall, isOnline: () => false, probe })).resolves.toBe(mode);
    expect(probe).not.toHaveBeenCalled();
  });

  it('treats an exception anywhere as no network', async () => {
    const failing = async (): Promise<boolean> => {
      throw new Error('IndexedDB unavailable');
    };
    await expect(discoverAnonymousMode({ hasOfflineInstall: failing, isOnline: () => true, probe: async () => 'reachable' })).resolves.toBe(
      'network-unavailable',
    );
  });
});
