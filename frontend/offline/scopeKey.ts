/**
 * Scope keys: "tenantId:userId", the partition key of every row of the local
 * database. Keys are built lower-case so that one tenant and user never end
 * up in two partitions that differ only by the case of their UUIDs.
 */

export const SCOPE_KEY_FORMAT_MESSAGE = 'Scope key must be tenantId:userId';
export const INVALID_SCOPE_KEY_MESSAGE = 'Invalid local scope key';

const SCOPE_KEY_PATTERN = /^[0-9a-f-]{36}:[0-9a-f-]{36}$/i;

/** A validated, lower-case scope key. */
export type LocalScopeKey = string;

export interface ScopeKeyParts {
  tenantId: string;
  userId: string;
}

/** Validates a scope key (either case) and returns its lower-case form. */
export function normalizeLocalScopeKey(scopeKey: string): LocalScopeKey {
  if (!SCOPE_KEY_PATTERN.test(scopeKey)) throw new Error(SCOPE_KEY_FORMAT_MESSAGE);
  return scopeKey.toLowerCase();
}

/** The scope key of a tenant and user, validated and lower-case. */
export function buildLocalScopeKey(tenantId: string, userId: string): LocalScopeKey {
  return normalizeLocalScopeKey(`${tenantId}:${userId}`);
}

/** Splits a scope key at its first ":" into tenant and user. */
export function splitLocalScopeKey(scopeKey: string): ScopeKeyParts {
  const separator = scopeKey.indexOf(':');
  const tenantId = separator < 0 ? '' : scopeKey.slice(0, separator);
  const userId = separator < 0 ? '' : scopeKey.slice(separator + 1);
  if (tenantId === '' || userId === '') throw new Error(INVALID_SCOPE_KEY_MESSAGE);
  return { tenantId, userId };
}
