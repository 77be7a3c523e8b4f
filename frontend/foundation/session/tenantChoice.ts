/** Which tenant a session load selects. */
import type { Membership } from './sessionRecords';

export interface TenantChoiceInput {
  /** The memberships, or null when they could not be read. */
  memberships: readonly Membership[] | null;
  /** The tenant of a login result, if any. */
  preferredTenantId: string | null;
  currentTenantId: string | null;
  /** The client runs as the dental product. */
  prefersDental: boolean;
  /** Whether the tenant's stored snapshot marks it as a dental clinic. */
  isDentalBySnapshot: (tenantId: string) => boolean;
  /** Tenants that have a stored snapshot, in storage order. */
  snapshotTenantIds: () => readonly string[];
}

export function chooseTenant(input: TenantChoiceInput): string | null {
  const { memberships, preferredTenantId, currentTenantId } = input;
  if (memberships === null) {
    return preferredTenantId ?? currentTenantId ?? input.snapshotTenantIds()[0] ?? null;
  }
  const isMember = (tenantId: string | null): tenantId is string =>
    tenantId !== null && memberships.some((membership) => membership.tenantId === tenantId);
  if (isMember(preferredTenantId)) return preferredTenantId;
  if (input.prefersDental) {
    const dental = memberships.find((membership) => input.isDentalBySnapshot(membership.tenantId));
    if (dental) return dental.tenantId;
  }
  if (preferredTenantId !== null) return preferredTenantId;
  if (isMember(currentTenantId)) return currentTenantId;
  return memberships[0]?.tenantId ?? null;
}
