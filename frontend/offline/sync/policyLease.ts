/**
 * The policy lease a push carries: renewed when there is none, its expiry does not read, or it ends
 * within a day; its three fields go into every pushed operation's envelope.
 */
import type { WireBuildContext } from '../pending/wireOperation';
import type { PolicyLease } from './syncAnswers';
import { SYNC_LEASE_RENEWAL_MARGIN_MS } from './syncConstants';
import type { SyncTransport } from './syncTransport';

export function leaseNeedsRenewal(lease: PolicyLease | null, now: Date): boolean {
  if (!lease) return true;
  const expires = Date.parse(lease.expiresAt);
  return !Number.isFinite(expires) || expires - now.getTime() < SYNC_LEASE_RENEWAL_MARGIN_MS;
}

/** A lease kept between cycles; `current` renews it when needed. */
export function leaseKeeper(transport: Pick<SyncTransport, 'issueLease'>, now: () => Date) {
  let lease: PolicyLease | null = null;
  return {
    async current(deviceId: string): Promise<PolicyLease> {
      if (leaseNeedsRenewal(lease, now())) lease = await transport.issueLease(deviceId);
      return lease as PolicyLease;
    },
  };
}

/** The context every wire operation of a push is built with. */
export function wireBuildContext(
  who: { tenantId: string; userId: string; deviceId: string; selectedBranchId: string | null },
  lease: PolicyLease,
): WireBuildContext {
  return { ...who, lease: { policyLeaseId: lease.policyLeaseId, configVersion: lease.configVersion, rulesetVersion: lease.rulesetVersion } };
}
