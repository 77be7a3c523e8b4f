/**
 * Whether the shell may use the workspace's permissions and configuration:
 * ready now, or last ready for this same tenant, so that a refresh for the
 * same tenant keeps the previous answers on screen.
 */

export interface WorkspaceReadiness {
  selectedTenantId: string | null;
  permissionsReady: boolean;
  configurationReady: boolean;
  configuration: Readonly<Record<string, unknown>>;
  permissionsLastReadyTenantId: string | null;
  configurationLastReadyTenantId: string | null;
}

export function permissionsUsable(workspace: WorkspaceReadiness): boolean {
  const tenantId = workspace.selectedTenantId;
  if (!tenantId) return false;
  return workspace.permissionsReady || workspace.permissionsLastReadyTenantId === tenantId;
}

export function configurationUsable(workspace: WorkspaceReadiness): boolean {
  const tenantId = workspace.selectedTenantId;
  if (!tenantId || Object.keys(workspace.configuration).length === 0) return false;
  return workspace.configurationReady || workspace.configurationLastReadyTenantId === tenantId;
}
