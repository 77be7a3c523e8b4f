import { describe, expect, it } from 'vitest';
import type { Membership } from './sessionRecords';
import { chooseTenant, type TenantChoiceInput } from './tenantChoice';

function member(tenantId: string): Membership {
  return { membershipId: `m-${tenantId}`, tenantId, tenantSlug: tenantId, tenantDisplayName: tenantId, role: 'owner' };
}

const TWO = [member('a'), member('b')];

function input(overrides: Partial<TenantChoiceInput>): TenantChoiceInput {
  return {
    memberships: TWO,
    preferredTenantId: null,
    currentTenantId: null,
    prefersDental: false,
    isDentalBySnapshot: () => false,
    snapshotTenantIds: () => [],
    ...overrides,
  };
}

describe('tenant choice', () => {
  it.each<[string, Partial<TenantChoiceInput>, string | null]>([
    ['the preferred tenant when it is a membership', { preferredTenantId: 'b', prefersDental: true, isDentalBySnapshot: (id) => id === 'a' }, 'b'],
    ['the first dental membership on the desktop before a foreign preferred tenant', { preferredTenantId: 'z', prefersDental: true, isDentalBySnapshot: (id) => id === 'b' }, 'b'],
    ['the second tenant when only its snapshot marks the dental module', { prefersDental: true, isDentalBySnapshot: (id) => id === 'b' }, 'b'],
    ['a preferred tenant outside the memberships when no dental tenant is found', { preferredTenantId: 'z', prefersDental: true }, 'z'],
    ['no dental preference outside the dental product', { prefersDental: false, isDentalBySnapshot: (id) => id === 'b' }, 'a'],
    ['the current tenant when it is still a membership', { currentTenantId: 'b' }, 'b'],
    ['the first membership when the current tenant is not one', { currentTenantId: 'gone' }, 'a'],
    ['none without memberships', { memberships: [] }, null],
    ['the preferred tenant when memberships are unknown', { memberships: null, preferredTenantId: 'p', currentTenantId: 'c' }, 'p'],
    ['the current tenant when memberships are unknown', { memberships: null, currentTenantId: 'c', snapshotTenantIds: () => ['s'] }, 'c'],
    ['the first snapshot tenant when memberships are unknown', { memberships: null, snapshotTenantIds: () => ['s', 't'] }, 's'],
    ['none when nothing is known', { memberships: null }, null],
  ])('chooses %s', (_case, overrides, expected) => {
    expect(chooseTenant(input(overrides))).toBe(expected);
  });
});
