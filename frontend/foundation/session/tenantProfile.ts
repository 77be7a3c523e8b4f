/** The clinic profile: its name, phone, city and region (and its default currency). */
import { z } from 'zod';
import { parsedJsonRequest } from '../api/apiClient';
import { jsonBody } from '../api/jsonBody';

export const TenantProfileSchema = z.object({
  displayName: z.string(),
  phone: z.string().nullish().transform((value) => value ?? null),
  city: z.string().nullish().transform((value) => value ?? null),
  region: z.string().nullish().transform((value) => value ?? null),
  defaultCurrency: z.string().nullish().transform((value) => value ?? null),
});
export type TenantProfile = z.infer<typeof TenantProfileSchema>;

/** The identity fields as the clinic details form saves them. */
export interface TenantIdentity {
  displayName: string;
  phone: string | null;
  city: string | null;
  region: string | null;
}

export async function fetchTenantProfile(tenantId: string): Promise<TenantProfile> {
  return parsedJsonRequest('/tenant/profile', TenantProfileSchema, { tenantId });
}

export async function saveTenantIdentity(tenantId: string, identity: TenantIdentity): Promise<TenantProfile> {
  return parsedJsonRequest('/tenant/profile', TenantProfileSchema, { method: 'PATCH', tenantId, body: jsonBody(identity) });
}
