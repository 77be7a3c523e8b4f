/** The team section's data (members and roles, read together) and how its failures read. */
import { useQuery } from '@tanstack/react-query';
import type { MessageKey } from '../../../foundation/i18n/messageKeys';
import { listMembers, listRoles } from '../../../foundation/permissions/rolesAndMembersApi';
import type { Member, Role } from '../../../foundation/permissions/roleRecords';
import { failureMessage, failureMessageKey } from '../../../foundation/query/failureText';

export interface TeamData {
  members: Member[];
  roles: Role[];
}

export function useTeamData(tenantId: string | null, online: boolean) {
  return useQuery({
    queryKey: ['settings', 'team', tenantId],
    queryFn: async (): Promise<TeamData> => {
      const [members, roles] = await Promise.all([listMembers(tenantId ?? ''), listRoles(tenantId ?? '')]);
      return { members, roles };
    },
    enabled: online && tenantId !== null,
    retry: false,
  });
}

/** The service's codes for the team's rules, and what the screen says for each. */
export const TEAM_ERROR_MESSAGE_KEYS: Readonly<Record<string, MessageKey>> = {
  MEMBER_NAME_TAKEN: 'dental.settings.team.create.nameTaken',
  PLATFORM_ROLE_LOCKED: 'dental.settings.team.roles.locked',
  ROLE_IN_USE: 'dental.settings.team.roles.inUse',
  OWNER_ROLE_LOCKED: 'dental.settings.team.errors.ownerLocked',
  PERMISSION_ESCALATION: 'dental.settings.team.errors.escalation',
  OWNER_REQUIRED: 'dental.settings.team.errors.ownerRequired',
  SELF_DEACTIVATION: 'dental.settings.team.errors.selfDeactivation',
  MEMBER_INACTIVE: 'dental.settings.team.errors.memberInactive',
};

/** The failure messages the screen recognises whatever code comes with them. */
const MESSAGE_MATCHES: ReadonlyArray<readonly [string, MessageKey]> = [
  ['active employee with this name', 'dental.settings.team.create.nameTaken'],
  ['Platform default roles cannot be modified', 'dental.settings.team.roles.locked'],
];

export function teamFailureKey(error: unknown, fallback: MessageKey = 'settings.error'): MessageKey {
  const message = failureMessage(error);
  const matched = MESSAGE_MATCHES.find(([text]) => message.includes(text));
  return matched ? matched[1] : failureMessageKey(error, fallback, TEAM_ERROR_MESSAGE_KEYS);
}
