/**
 * Clinic staff roles are edited as an access level per clinic module; each
 * level stands for a fixed set of permissions. This module converts between
 * the two.
 */
import type { Permission } from './permissionStrings';

export const CLINIC_MODULES = ['dashboard', 'appointments', 'patients', 'doctors', 'materials', 'expenses', 'settings'] as const;
export type ClinicModule = (typeof CLINIC_MODULES)[number];

export const MODULE_LEVELS = ['none', 'view', 'edit'] as const;
export type ModuleLevel = (typeof MODULE_LEVELS)[number];

export type ModuleLevels = Record<ClinicModule, ModuleLevel>;

interface ModuleLevelPermissions {
  view: readonly Permission[];
  edit: readonly Permission[];
}

export const MODULE_LEVEL_PERMISSIONS: Readonly<Record<ClinicModule, ModuleLevelPermissions>> = {
  dashboard: { view: ['tenant:read'], edit: ['tenant:read'] },
  appointments: { view: ['sale:read'], edit: ['sale:read', 'sale:write'] },
  patients: { view: ['party:read'], edit: ['party:read', 'party:manage', 'upload:read', 'upload:write'] },
  doctors: { view: ['party:read'], edit: ['party:read', 'party:manage'] },
  materials: { view: ['inventory:read'], edit: ['inventory:read', 'inventory:move', 'inventory:manage'] },
  expenses: { view: ['expense:read'], edit: ['expense:read', 'expense:write', 'expense:finalize'] },
  settings: {
    view: ['configuration:read', 'tenant:read'],
    edit: ['configuration:read', 'configuration:manage', 'tenant:read'],
  },
};

/** Added to every non-empty permission set built from module levels, so the role's holders can sync. */
export const SYNC_PERMISSIONS_FOR_LEVELS: readonly Permission[] = ['sync:read', 'sync:write'];

function hasAll(granted: ReadonlySet<string>, needed: readonly Permission[]): boolean {
  return needed.every((permission) => granted.has(permission));
}

/** `edit` when every edit permission is present, else `view` when every view permission is, else `none`. */
export function moduleLevelsFromPermissions(permissions: readonly string[]): ModuleLevels {
  const granted = new Set(permissions);
  const levels = {} as ModuleLevels;
  for (const module of CLINIC_MODULES) {
    const needs = MODULE_LEVEL_PERMISSIONS[module];
    levels[module] = hasAll(granted, needs.edit) ? 'edit' : hasAll(granted, needs.view) ? 'view' : 'none';
  }
  return levels;
}

/**
 * The union of the chosen levels' permission sets (a missing module counts
 * as `none`), with the sync permissions added when the union is not empty.
 */
export function permissionsFromModuleLevels(levels: Partial<Record<ClinicModule, ModuleLevel>>): Permission[] {
  const chosen = new Set<Permission>();
  for (const module of CLINIC_MODULES) {
    const level = levels[module] ?? 'none';
    if (level === 'none') continue;
    for (const permission of MODULE_LEVEL_PERMISSIONS[module][level]) chosen.add(permission);
  }
  if (chosen.size > 0) for (const permission of SYNC_PERMISSIONS_FOR_LEVELS) chosen.add(permission);
  return [...chosen];
}

/** True when at least one module is granted: a role editor refuses an all-`none` choice. */
export function grantsAnyModule(levels: Partial<Record<ClinicModule, ModuleLevel>>): boolean {
  return CLINIC_MODULES.some((module) => (levels[module] ?? 'none') !== 'none');
}

/** Only the patients module is limited by a patient scope. */
export function moduleTakesPatientScope(module: ClinicModule): boolean {
  return module === 'patients';
}
