/**
 * The per-tenant workspace snapshot kept in local storage, so that a
 * workspace is usable before the service answers. Storage failures are
 * ignored; invalid or unreadable snapshots read as absent.
 *
 * The key holds the tenant only, so one machine shared by two users of the
 * same clinic has one snapshot per clinic. Its permissions and configuration
 * are therefore only ever used for the user recorded in it (`ownedBy`), and a
 * snapshot written for another user is replaced, never relabelled.
 */

export const WORKSPACE_SNAPSHOT_KEY_PREFIX = 'orvane.workspaceSnapshot:';

export interface WorkspaceSnapshot {
  tenantId: string;
  userId: string | null;
  permissions: string[];
  configuration: Record<string, unknown>;
  configurationVersionNumber: number | null;
  savedAt: string;
}

export function workspaceSnapshotKey(tenantId: string): string {
  return `${WORKSPACE_SNAPSHOT_KEY_PREFIX}${tenantId}`;
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

function storage(): Storage | undefined {
  try {
    return globalThis.localStorage;
  } catch {
    return undefined;
  }
}

/** Checks a parsed snapshot against the tenant of its key. */
export function parseWorkspaceSnapshot(tenantId: string, value: unknown): WorkspaceSnapshot | null {
  if (!isPlainObject(value)) return null;
  if (value.tenantId !== tenantId) return null;
  if (!Array.isArray(value.permissions) || !isPlainObject(value.configuration)) return null;
  const version = value.configurationVersionNumber;
  return {
    tenantId,
    userId: typeof value.userId === 'string' ? value.userId : null,
    permissions: value.permissions.filter((permission): permission is string => typeof permission === 'string'),
    configuration: value.configuration,
    configurationVersionNumber: typeof version === 'number' && Number.isInteger(version) ? version : null,
    savedAt: typeof value.savedAt === 'string' ? value.savedAt : '',
  };
}

export function readWorkspaceSnapshot(tenantId: string): WorkspaceSnapshot | null {
  try {
    const text = storage()?.getItem(workspaceSnapshotKey(tenantId));
    if (text === null || text === undefined) return null;
    return parseWorkspaceSnapshot(tenantId, JSON.parse(text));
  } catch {
    return null;
  }
}

export interface SnapshotContent {
  userId: string | null;
  permissions: readonly string[];
  configuration: Readonly<Record<string, unknown>>;
  configurationVersionNumber: number | null;
}

export function writeWorkspaceSnapshot(tenantId: string, content: SnapshotContent): void {
  const snapshot: WorkspaceSnapshot = {
    tenantId,
    userId: content.userId,
    permissions: [...content.permissions],
    configuration: { ...content.configuration },
    configurationVersionNumber: content.configurationVersionNumber,
    savedAt: new Date().toISOString(),
  };
  try {
    storage()?.setItem(workspaceSnapshotKey(tenantId), JSON.stringify(snapshot));
  } catch {
    // storage full or unavailable: the snapshot is only a head start
  }
}

export function removeWorkspaceSnapshot(tenantId: string): void {
  try {
    storage()?.removeItem(workspaceSnapshotKey(tenantId));
  } catch {
    // storage unavailable
  }
}

/** The snapshot when it was written for `userId`; another user's snapshot is never used. */
export function ownedSnapshot(tenantId: string, userId: string | null | undefined): WorkspaceSnapshot | null {
  if (!userId) return null;
  const snapshot = readWorkspaceSnapshot(tenantId);
  return snapshot !== null && snapshot.userId === userId ? snapshot : null;
}

/**
 * Updates part of the signed-in user's snapshot. A snapshot of another user
 * (or of nobody) is replaced by one that holds only what is given now.
 */
export function updateOwnedSnapshot(
  tenantId: string,
  userId: string,
  changes: Partial<Omit<SnapshotContent, 'userId'>>,
): void {
  const own = ownedSnapshot(tenantId, userId);
  writeWorkspaceSnapshot(tenantId, {
    userId,
    permissions: changes.permissions ?? own?.permissions ?? [],
    configuration: changes.configuration ?? own?.configuration ?? {},
    configurationVersionNumber:
      changes.configurationVersionNumber !== undefined ? changes.configurationVersionNumber : (own?.configurationVersionNumber ?? null),
  });
}

/** Tenant ids of every stored snapshot, in storage order. */
export function storedSnapshotTenantIds(): string[] {
  const store = storage();
  if (!store) return [];
  const ids: string[] = [];
  try {
    for (let index = 0; index < store.length; index += 1) {
      const key = store.key(index);
      if (key?.startsWith(WORKSPACE_SNAPSHOT_KEY_PREFIX)) {
        const tenantId = key.slice(WORKSPACE_SNAPSHOT_KEY_PREFIX.length);
        if (readWorkspaceSnapshot(tenantId)) ids.push(tenantId);
      }
    }
  } catch {
    return ids;
  }
  return ids;
}
