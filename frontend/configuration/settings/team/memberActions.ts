/**
 * The members list: who is listed and counted, how the search narrows it,
 * how a row is named, and which actions each row offers to whom.
 */
import { isOwnerRole, type Member } from '../../../foundation/permissions/roleRecords';

export type MemberActionId = 'changeRole' | 'newCode' | 'resetPin' | 'deactivate';

export interface TeamViewer {
  userId: string;
  /** The signed-in user is this clinic's owner, with an active membership. */
  isActiveOwner: boolean;
}

/**
 * Active members, and members waiting for their first sign-in (so that they
 * can get a new code or be deactivated); deactivated and suspended ones are not listed.
 */
export function isListedMember(member: Member): boolean {
  return member.status === 'active' || member.status === 'pending_activation';
}

export function activeMemberCount(members: readonly Member[]): number {
  return members.filter((member) => member.status === 'active').length;
}

/** Listed members whose e-mail, name or role slug contains the trimmed, lower-cased query. */
export function searchMembers(members: readonly Member[], query: string): Member[] {
  const needle = query.trim().toLowerCase();
  return members.filter(
    (member) =>
      isListedMember(member) &&
      (needle === '' || [member.email ?? '', member.name, member.roleSlug].some((text) => text.toLowerCase().includes(needle))),
  );
}

export function memberDisplayName(member: Pick<Member, 'name' | 'email'>): string {
  return member.name || member.email || '?';
}

/** The first character of the name, else of the e-mail, else "?", upper-cased. */
export function memberInitial(member: Pick<Member, 'name' | 'email'>): string {
  const first = Array.from(member.name || member.email || '?')[0] ?? '?';
  return first.toUpperCase();
}

export function viewerOf(members: readonly Member[], userId: string): TeamViewer {
  const own = members.find((member) => member.userId === userId);
  return { userId, isActiveOwner: own !== undefined && isOwnerRole(own.roleSlug) && own.status === 'active' };
}

const ACTION_RULES: ReadonlyArray<readonly [MemberActionId, (member: Member, viewer: TeamViewer) => boolean]> = [
  ['changeRole', (member) => !isOwnerRole(member.roleSlug)],
  ['newCode', (member, viewer) => !isOwnerRole(member.roleSlug) && viewer.isActiveOwner],
  ['resetPin', (member, viewer) => member.userId !== viewer.userId],
  ['deactivate', (member, viewer) => !isOwnerRole(member.roleSlug) && member.userId !== viewer.userId],
];

/** The actions a row offers, in menu order. */
export function memberActions(member: Member, viewer: TeamViewer): MemberActionId[] {
  return ACTION_RULES.filter(([, offered]) => offered(member, viewer)).map(([id]) => id);
}
