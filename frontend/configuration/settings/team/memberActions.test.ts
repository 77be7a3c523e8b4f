import { describe, expect, it } from 'vitest';
import type { Member } from '../../../foundation/permissions/roleRecords';
import { activeMemberCount, memberActions, memberInitial, searchMembers, viewerOf, type MemberActionId } from './memberActions';

function member(userId: string, roleSlug: string, status: Member['status'] = 'active', name = userId, email: string | null = null): Member {
  return { membershipId: `m-${userId}`, userId, name, email, roleSlug, roleId: `r-${roleSlug}`, branchId: null, status, createdAt: '' };
}

const OWNER = member('owner', 'owner', 'active', 'Dana', 'dana@clinic.test');
const LEAD = member('lead', 'template-x', 'active', 'Lina');
const STAFF = member('staff', 'cashier', 'active', 'Omar');
const WAITING = member('waiting', 'viewer', 'pending_activation', 'Sami');
const GONE = member('gone', 'viewer', 'inactive', 'Rami');
const ALL = [OWNER, LEAD, STAFF, WAITING, GONE];

describe('member actions', () => {
  it.each<[string, Member, string, MemberActionId[]]>([
    ['the owner sees another member', STAFF, 'owner', ['changeRole', 'newCode', 'resetPin', 'deactivate']],
    ['the owner sees their own row', OWNER, 'owner', []],
    ['another user sees the owner', OWNER, 'lead', ['resetPin']],
    ['a non-owner sees their own row', LEAD, 'lead', ['changeRole']],
    ['a non-owner sees a colleague', STAFF, 'lead', ['changeRole', 'resetPin', 'deactivate']],
    ['the owner sees a member waiting for activation', WAITING, 'owner', ['changeRole', 'newCode', 'resetPin', 'deactivate']],
  ])('%s', (_case, row, viewerId, expected) => {
    expect(memberActions(row, viewerOf(ALL, viewerId))).toEqual(expected);
  });

  it('does not count an owner whose membership is not active as the active owner', () => {
    expect(viewerOf([{ ...OWNER, status: 'suspended' }], 'owner').isActiveOwner).toBe(false);
  });
});

describe('members list', () => {
  it('lists members waiting for activation without counting them, and never deactivated ones', () => {
    expect(searchMembers(ALL, '').map((row) => row.name)).toEqual(['Dana', 'Lina', 'Omar', 'Sami']);
    expect(activeMemberCount(ALL)).toBe(3);
  });

  it('searches e-mail, name and role slug with the trimmed, lower-cased query', () => {
    expect(searchMembers(ALL, '  DANA@ ').map((row) => row.name)).toEqual(['Dana']);
    expect(searchMembers(ALL, 'cash').map((row) => row.name)).toEqual(['Omar']);
    expect(searchMembers(ALL, 'rami')).toEqual([]);
  });

  it('takes the initial from the name, else the e-mail, else "?"', () => {
    expect(memberInitial({ name: 'sami', email: null })).toBe('S');
    expect(memberInitial({ name: '', email: 'x@y.z' })).toBe('X');
    expect(memberInitial({ name: '', email: null })).toBe('?');
    expect(memberInitial({ name: 'عمر', email: null })).toBe('ع');
  });
});
