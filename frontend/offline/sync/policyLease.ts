/**
 * The policy lease a push carries: renewed when there is none, its expiry does not read, or it ends
 * within a day; its three fields go into every pushed operation's envelope. When the service
 * refuses a push for its lease, the lease is renewed and the push sent once more.
 */
import type { WireBuildContext } from '../pending/wireOperation';
import type { PolicyLease } from './syncAnswers';
import { SYNC_LEASE_RENEWAL_MARGIN_MS } from './syncConstants';
import { isLeaseInvalid } from './syncErrors';
import type { SyncTransport } from './syncTransport';

export function leaseNeedsRenewal(lease: PolicyLease | null, now: Date): boolean {
  if (!lease) return true;
  const expires = Date.parse(lease.expiresAt);
  return !Number.isFinite(expires) || expires - now.getTime() < SYNC_LEASE_RENEWAL_MARGIN_MS;
}

export interface LeaseKeeper {
  /** The cached lease, renewed first when needed. */
  current(deviceId: string): Promise<PolicyLease>;
  /** Forgets the cached lease: the next `current` takes a new one. */
  drop(): void;
}

/** A lease kept between cycles; `current` renews it when needed. */
export function leaseKeeper(transport: Pick<SyncTransport, 'issueLease'>, now: () => Date): LeaseKeeper {
  let lease: PolicyLease | null = null;
  return {
    async current(deviceId: string): Promise<PolicyLease> {
      if (leaseNeedsRenewal(lease, now())) lease = await transport.issueLease(deviceId);
      return lease as PolicyLease;
    },
    drop() {
      lease = null;
    },
  };
}

/**
 * Runs `push` with the current lease. When the service refuses the lease
 * (LEASE_INVALID: revoked, expired early or never issued to this device), the
 * lease is dropped, a new one taken and `push` run once more; a second
 * refusal propagates, so the cycle fails with that code instead of looping.
 */
export async function withCurrentLease<T>(keeper: LeaseKeeper, deviceId: string, push: (lease: PolicyLease, attempt: number) => Promise<T>): Promise<T> {
  try {
    return await push(await keeper.current(deviceId), 0);
  } catch (error) {
    if (!isLeaseInvalid(error)) throw error;
    keeper.drop();
    return push(await keeper.current(deviceId), 1);
  }
}

/** The context every wire operation of a push is built with. */
export function wireBuildContext(
  who: { tenantId: string; userId: string; deviceId: string; selectedBranchId: string | null },
  lease: PolicyLease,
): WireBuildContext {
  return { ...who, lease: { policyLeaseId: lease.policyLeaseId, configVersion: lease.configVersion, rulesetVersion: lease.rulesetVersion } };
}
