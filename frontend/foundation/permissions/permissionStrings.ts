/**
 * The permission strings the client knows. The service computes a user's
 * effective list from the role; the client only asks whether a string is in it.
 */
import { z } from 'zod';

export const PERMISSION_AREAS = {
  tenant: ['tenant:read', 'tenant:manage-permissions'],
  branch: ['branch:read', 'branch:create', 'branch:update', 'branch:delete'],
  audit: ['audit:read'],
  ledger: ['ledger:read', 'ledger:post'],
  inventory: ['inventory:read', 'inventory:move', 'inventory:manage'],
  party: ['party:read', 'party:manage'],
  sale: ['sale:read', 'sale:write', 'sale:finalize'],
  purchase: ['purchase:read', 'purchase:write', 'purchase:finalize'],
  expense: ['expense:read', 'expense:write', 'expense:finalize'],
  configuration: ['configuration:read', 'configuration:manage'],
  jobs: ['jobs:read'],
  notifications: ['notifications:read'],
  report: ['report:read'],
  export: ['export:read'],
  webhook: ['webhook:read', 'webhook:manage'],
  apiCredential: ['api-credential:read', 'api-credential:manage'],
  import: ['import:read', 'import:manage'],
  upload: ['upload:read', 'upload:write'],
  sync: ['sync:read', 'sync:write', 'sync:resolve', 'sync:manage'],
  extension: ['extension:read', 'extension:manage'],
} as const;

export type Permission = (typeof PERMISSION_AREAS)[keyof typeof PERMISSION_AREAS][number];

export const PERMISSIONS: readonly Permission[] = Object.values(PERMISSION_AREAS).flat();

const KNOWN_PERMISSIONS: ReadonlySet<string> = new Set(PERMISSIONS);

export function isPermission(value: unknown): value is Permission {
  return typeof value === 'string' && KNOWN_PERMISSIONS.has(value);
}

/** A permission the client knows; a role's permission list may hold only these. */
export const PermissionSchema = z.custom<Permission>(isPermission, { error: 'Unknown permission' });

/**
 * True exactly when the list holds the string: permissions do not imply one
 * another (`party:manage` does not grant `party:read`).
 */
export function can(permissions: readonly string[], permission: Permission): boolean {
  return permissions.includes(permission);
}
