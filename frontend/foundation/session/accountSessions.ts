/**
 * The signed-in user's own sign-ins and sessions: the recent sign-ins the
 * service recorded, and signing out the user's other sessions or all of them.
 * None of these calls is tenant-scoped.
 */
import { z } from 'zod';
import { jsonRequest, parsedJsonRequest } from '../api/apiClient';

export const DEVICE_TYPES = ['desktop', 'mobile', 'tablet', 'unknown'] as const;
export type DeviceType = (typeof DEVICE_TYPES)[number];

export const LoginHistoryEntrySchema = z.object({
  id: z.string().min(1),
  loggedInAt: z.string().nullish().transform((value) => value ?? null),
  deviceType: z.enum(DEVICE_TYPES).catch('unknown'),
  os: z.string().max(64).catch(''),
  browser: z.string().max(64).catch(''),
  deviceLabel: z.string().max(128).catch(''),
});
export type LoginHistoryEntry = z.infer<typeof LoginHistoryEntrySchema>;

const LoginHistorySchema = z.object({ entries: z.array(LoginHistoryEntrySchema) });

/** At most this many recent sign-ins are shown. */
export const LISTED_SIGN_INS = 3;

export async function fetchLoginHistory(): Promise<LoginHistoryEntry[]> {
  const answer = await parsedJsonRequest('/auth/login-history', LoginHistorySchema);
  return answer.entries.slice(0, LISTED_SIGN_INS);
}

export async function revokeOtherSessions(): Promise<void> {
  await jsonRequest('/auth/sessions/revoke-others', { method: 'POST' });
}

/** Ends every session of the user, this one included; the caller then signs out here. */
export async function revokeAllSessions(): Promise<void> {
  await jsonRequest('/auth/sessions/revoke-all', { method: 'POST' });
}
