/**
 * Roles and members as the service lists them, the built-in role slugs and
 * the default role presets of a business template.
 */
import { z } from 'zod';
import { PermissionSchema } from './permissionStrings';

export const BUILT_IN_ROLE_SLUGS = ['owner', 'manager', 'cashier', 'viewer'] as const;
export const OWNER_ROLE_SLUG = 'owner';

/** The clinic owner's role cannot be changed from the team screen. */
export function isOwnerRole(roleSlug: string): boolean {
  return roleSlug === OWNER_ROLE_SLUG;
}

export const PATIENT_SCOPES = ['own', 'all'] as const;
export const PatientScopeSchema = z.enum(PATIENT_SCOPES);
export type PatientScope = z.infer<typeof PatientScopeSchema>;
export const DEFAULT_PATIENT_SCOPE: PatientScope = 'all';

export const RoleSchema = z.object({
  id: z.uuid(),
  slug: z.string().min(1).max(64),
  displayName: z.string().min(1).max(255),
  /** Built-in templates cannot be changed. */
  isPlatformDefault: z.boolean(),
  patientScope: PatientScopeSchema.default(DEFAULT_PATIENT_SCOPE),
  permissions: z.array(PermissionSchema),
});
export type Role = z.infer<typeof RoleSchema>;

export const MEMBER_STATUSES = ['active', 'inactive', 'suspended', 'pending_activation'] as const;

export const MemberSchema = z.object({
  membershipId: z.uuid(),
  userId: z.uuid(),
  name: z.string().min(1).max(255),
  email: z.string().nullable(),
  roleSlug: z.string().min(1).max(64),
  roleId: z.uuid(),
  branchId: z.uuid().nullable(),
  status: z.enum(MEMBER_STATUSES),
  createdAt: z.string(),
});
export type Member = z.infer<typeof MemberSchema>;

/** One page of a list: the service pages roles and members by offset. */
const morePages = { hasMore: z.boolean().catch(false) };
export const RolesListSchema = z.object({ roles: z.array(RoleSchema), ...morePages });
export const MembersListSchema = z.object({ members: z.array(MemberSchema), ...morePages });

/**
 * Answer to inviting a member or creating a new sign-in code: the employee's
 * 8-digit sign-in code among it; none when an existing account was attached.
 */
export const InvitedMemberSchema = z.object({
  membershipId: z.uuid(),
  userId: z.uuid(),
  name: z.string(),
  roleSlug: z.string(),
  roleDisplayName: z.string(),
  activationCode: z
    .string()
    .regex(/^\d{8}$/)
    .nullish()
    .transform((value) => value ?? null),
});
export type InvitedMember = z.infer<typeof InvitedMemberSchema>;

/**
 * A business template's default role presets (configuration key
 * `roles.defaults`): each permission comes with a flag that the client only
 * stores and passes on.
 */
export const RolePresetSchema = z.object({
  slug: z.string().min(1).max(64),
  displayName: z.string().min(1).max(255),
  permissions: z.array(z.tuple([PermissionSchema, z.boolean()])),
});
export const RolePresetsSchema = z.array(RolePresetSchema).min(1);
export type RolePreset = z.infer<typeof RolePresetSchema>;

export const BUILT_IN_ROLE_DISPLAY_NAMES: Readonly<Record<(typeof BUILT_IN_ROLE_SLUGS)[number], string>> = {
  owner: 'Owner',
  manager: 'Manager',
  cashier: 'Cashier',
  viewer: 'Viewer',
};
