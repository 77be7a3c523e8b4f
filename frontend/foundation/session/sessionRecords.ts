/** Who is signed in and to which tenants: the service's answers, validated at the edge. */
import { z } from 'zod';

const JsonObjectSchema = z.record(z.string(), z.unknown());

export const SessionUserSchema = z.object({
  userId: z.string().min(1),
  email: z.string().nullish().transform((value) => value ?? null),
  displayName: z.string().nullish().transform((value) => value ?? null),
  hasPasswordIdentity: z.boolean().catch(false),
});
export type SessionUser = z.infer<typeof SessionUserSchema>;

export const MembershipSchema = z.object({
  membershipId: z.string().min(1),
  tenantId: z.string().min(1),
  tenantSlug: z.string(),
  tenantDisplayName: z.string(),
  role: z.string(),
});
export type Membership = z.infer<typeof MembershipSchema>;

export const MembershipsPageSchema = z.object({
  memberships: z.array(MembershipSchema),
  offset: z.number().int().optional(),
  limit: z.number().int().optional(),
  hasMore: z.boolean().catch(false),
});

export const LoginResultSchema = z.object({
  userId: z.string().min(1),
  email: z.string().nullish(),
  tenantId: z.string().min(1).nullish(),
});
export type LoginResult = z.infer<typeof LoginResultSchema>;

export const PermissionsAnswerSchema = z.object({ permissions: z.array(z.string()) });

export const ConfigurationAnswerSchema = z.object({
  values: JsonObjectSchema,
  versionNumber: z.number().int().nullish().transform((value) => value ?? null),
});

export const BranchSchema = z.object({ id: z.string().min(1), name: z.string() });
export type Branch = z.infer<typeof BranchSchema>;
export const BranchesAnswerSchema = z.object({ branches: z.array(BranchSchema) });

export const SupportSessionSchema = z.object({
  kind: z.string(),
  adminEmail: z.string(),
  mode: z.string().nullish(),
});
export type SupportSession = z.infer<typeof SupportSessionSchema>;

export const ContextAnswerSchema = z.object({
  activeSupportSessions: z.array(SupportSessionSchema).nullish().transform((value) => value ?? []),
});

/** The provider's status: loading, nobody signed in, service down, or a signed-in user. */
export type SessionStatus =
  | { kind: 'loading' }
  | { kind: 'anonymous' }
  | { kind: 'service_unavailable' }
  | { kind: 'authenticated'; user: SessionUser; memberships: readonly Membership[] };

/** Credentials for `login`: e-mail and password, or an 8-digit employee sign-in code. */
export interface LoginCredentials {
  email?: string;
  password?: string;
  activationCode?: string;
}
