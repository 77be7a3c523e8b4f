/** The service calls behind the team screen: roles and members of the selected tenant. */
import type { z } from 'zod';
import { jsonRequest, parsedJsonRequest } from '../api/apiClient';
import { jsonBody } from '../api/jsonBody';
import type { Permission } from './permissionStrings';
import {
  InvitedMemberSchema,
  MembersListSchema,
  RoleSchema,
  RolesListSchema,
  type InvitedMember,
  type Member,
  type PatientScope,
  type Role,
} from './roleRecords';

const PAGE_LIMIT = 100;
/** Far beyond any clinic's team; ends the reading should a service always say there is more. */
const MAX_PAGES = 100;

/** Every entry of a paged list, page by page. */
async function everyPage<Schema extends z.ZodType<{ hasMore: boolean }>, Item>(
  tenantId: string,
  route: string,
  schema: Schema,
  entries: (page: z.infer<Schema>) => Item[],
): Promise<Item[]> {
  const all: Item[] = [];
  for (let page = 0; page < MAX_PAGES; page += 1) {
    const answer = await parsedJsonRequest(`${route}?offset=${all.length}&limit=${PAGE_LIMIT}`, schema, { tenantId });
    const got = entries(answer);
    all.push(...got);
    if (!answer.hasMore || got.length === 0) break;
  }
  return all;
}

export async function listRoles(tenantId: string): Promise<Role[]> {
  return everyPage(tenantId, '/tenant/roles', RolesListSchema, (page) => page.roles);
}

export interface NewRole {
  name: string;
  permissions: readonly Permission[];
  scope?: 'template' | 'member';
  patientScope?: PatientScope;
}

/** Creates a template or a member-scoped role and returns it as the service stored it. */
export async function createRole(tenantId: string, role: NewRole): Promise<Role> {
  if (role.permissions.length === 0) throw new Error('A role needs at least one permission');
  return parsedJsonRequest('/tenant/roles', RoleSchema, {
    method: 'POST',
    tenantId,
    body: jsonBody({
      name: role.name,
      permissions: role.permissions,
      scope: role.scope ?? 'template',
      patientScope: role.patientScope ?? 'all',
    }),
  });
}

export interface RoleChanges {
  name?: string;
  permissions?: readonly Permission[];
  patientScope?: PatientScope;
}

export const ROLE_CHANGES_REQUIRED = 'At least one of name, permissions or patientScope is required';

export async function updateRole(tenantId: string, roleId: string, changes: RoleChanges): Promise<unknown> {
  if (changes.name === undefined && changes.permissions === undefined && changes.patientScope === undefined) {
    throw new Error(ROLE_CHANGES_REQUIRED);
  }
  return jsonRequest(`/tenant/roles/${encodeURIComponent(roleId)}`, { method: 'PATCH', tenantId, body: jsonBody(changes) });
}

export async function archiveRole(tenantId: string, roleId: string): Promise<unknown> {
  return jsonRequest(`/tenant/roles/${encodeURIComponent(roleId)}/archive`, { method: 'POST', tenantId });
}

export async function listMembers(tenantId: string): Promise<Member[]> {
  return everyPage(tenantId, '/tenant/members', MembersListSchema, (page) => page.members);
}

export interface MemberInvitation {
  name: string;
  roleId: string;
  branchId?: string;
}

export async function inviteMember(tenantId: string, invitation: MemberInvitation): Promise<InvitedMember> {
  return parsedJsonRequest('/tenant/members/invite', InvitedMemberSchema, {
    method: 'POST',
    tenantId,
    body: jsonBody(invitation),
  });
}

export async function changeMemberRole(tenantId: string, membershipId: string, roleId: string): Promise<unknown> {
  return jsonRequest(`/tenant/members/${encodeURIComponent(membershipId)}/role`, {
    method: 'PATCH',
    tenantId,
    body: jsonBody({ roleId }),
  });
}

type MemberAction = 'deactivate' | 'reset-pin';

export async function runMemberAction(tenantId: string, membershipId: string, action: MemberAction): Promise<unknown> {
  return jsonRequest(`/tenant/members/${encodeURIComponent(membershipId)}/${action}`, { method: 'POST', tenantId });
}

/** A new sign-in code for the member (the previous one stops working). */
export async function regenerateSignInCode(tenantId: string, membershipId: string): Promise<InvitedMember> {
  return parsedJsonRequest(`/tenant/members/${encodeURIComponent(membershipId)}/regenerate-code`, InvitedMemberSchema, {
    method: 'POST',
    tenantId,
  });
}
