/** The service calls of sign-in and the workspace. */
import { jsonRequest, parsedJsonRequest } from '../api/apiClient';
import { jsonBody } from '../api/jsonBody';
import {
  BranchesAnswerSchema,
  ConfigurationAnswerSchema,
  ContextAnswerSchema,
  LoginResultSchema,
  MembershipsPageSchema,
  PermissionsAnswerSchema,
  SessionUserSchema,
  type Branch,
  type LoginCredentials,
  type LoginResult,
  type Membership,
  type SessionUser,
  type SupportSession,
} from './sessionRecords';

const PAGE_LIMIT = 100;
/** A user belongs to a handful of clinics; this bounds a misbehaving service. */
const MAX_MEMBERSHIP_PAGES = 20;

let sessionCallInFlight: Promise<SessionUser> | null = null;

/** GET /auth/session; concurrent callers share one request. */
export function fetchSessionUser(): Promise<SessionUser> {
  sessionCallInFlight ??= parsedJsonRequest('/auth/session', SessionUserSchema, { allowUnauthorized: true }).finally(() => {
    sessionCallInFlight = null;
  });
  return sessionCallInFlight;
}

/** Every membership, page by page. The refresh on request does not allow a 401 to pass silently. */
export async function fetchMemberships(options: { allowUnauthorized: boolean }): Promise<Membership[]> {
  const memberships: Membership[] = [];
  for (let page = 0; page < MAX_MEMBERSHIP_PAGES; page += 1) {
    const answer = await parsedJsonRequest(
      `/auth/memberships?offset=${memberships.length}&limit=${PAGE_LIMIT}`,
      MembershipsPageSchema,
      { allowUnauthorized: options.allowUnauthorized },
    );
    memberships.push(...answer.memberships);
    if (!answer.hasMore || answer.memberships.length === 0) break;
  }
  return memberships;
}

/** The login body: optional e-mail, then either the code or the password (empty when not given). */
export function loginBody(credentials: LoginCredentials): Record<string, string> {
  const body: Record<string, string> = {};
  if (credentials.email !== undefined) body.email = credentials.email;
  if (credentials.activationCode !== undefined) body.activationCode = credentials.activationCode;
  else body.password = credentials.password ?? '';
  return body;
}

/** The product's token after the web view's user agent: the service lists sign-ins from here as this program's. */
export const SIGN_IN_AGENT_TOKEN = 'N6Dental/desktop';

/** The user agent a sign-in is sent with (the service records the device kind, system and browser from it). */
export function signInUserAgent(webViewAgent: string = typeof navigator === 'undefined' ? '' : navigator.userAgent): string {
  return webViewAgent ? `${webViewAgent} ${SIGN_IN_AGENT_TOKEN}` : SIGN_IN_AGENT_TOKEN;
}

export function postLogin(credentials: LoginCredentials): Promise<LoginResult> {
  return parsedJsonRequest('/auth/login', LoginResultSchema, {
    method: 'POST',
    headers: { 'User-Agent': signInUserAgent() },
    allowUnauthorized: true,
    body: jsonBody(loginBody(credentials)),
  });
}

export async function postLogout(): Promise<void> {
  await jsonRequest('/auth/logout', { method: 'POST' });
}

export async function postAcceptInvitation(token: string, password: string): Promise<void> {
  await jsonRequest('/auth/accept-invitation', { method: 'POST', body: jsonBody({ token, password }) });
}

export async function fetchPermissions(tenantId: string): Promise<string[]> {
  return (await parsedJsonRequest('/tenant/permissions', PermissionsAnswerSchema, { tenantId, allowUnauthorized: true }))
    .permissions;
}

export const CONFIGURATION_PREVIEW_HEADER = 'x-configuration-preview';

export async function fetchConfiguration(
  tenantId: string,
  previewMode: boolean,
): Promise<{ values: Record<string, unknown>; versionNumber: number | null }> {
  return parsedJsonRequest('/tenant/configuration', ConfigurationAnswerSchema, {
    tenantId,
    allowUnauthorized: true,
    headers: previewMode ? { [CONFIGURATION_PREVIEW_HEADER]: 'draft' } : undefined,
  });
}

export async function fetchBranches(tenantId: string): Promise<Branch[]> {
  return (
    await parsedJsonRequest(`/tenant/branches?limit=${PAGE_LIMIT}`, BranchesAnswerSchema, { tenantId, allowUnauthorized: true })
  ).branches;
}

export async function fetchSupportSessions(tenantId: string): Promise<SupportSession[]> {
  return (await parsedJsonRequest('/tenant/context', ContextAnswerSchema, { tenantId, allowUnauthorized: true }))
    .activeSupportSessions;
}
