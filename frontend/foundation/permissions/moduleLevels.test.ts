import { describe, expect, it } from 'vitest';
import {
  CLINIC_MODULES,
  grantsAnyModule,
  moduleLevelsFromPermissions,
  moduleTakesPatientScope,
  permissionsFromModuleLevels,
  type ModuleLevels,
} from './moduleLevels';
import { PERMISSIONS, can } from './permissionStrings';

describe('module levels from permissions', () => {
  it('reads patients at view and doctors at edit for party:read + party:manage without upload:write', () => {
    const levels = moduleLevelsFromPermissions(['party:read', 'party:manage', 'upload:read']);
    expect(levels.patients).toBe('view');
    expect(levels.doctors).toBe('edit');
  });

  it('needs both configuration:read and tenant:read for settings at view', () => {
    expect(moduleLevelsFromPermissions(['tenant:read'])).toMatchObject({ settings: 'none', dashboard: 'edit' });
    expect(moduleLevelsFromPermissions(['tenant:read', 'configuration:read']).settings).toBe('view');
  });

  it('reads every module at edit from the full permission list and at none from an empty one', () => {
    const all = moduleLevelsFromPermissions(PERMISSIONS);
    const none = moduleLevelsFromPermissions([]);
    for (const module of CLINIC_MODULES) {
      expect(all[module]).toBe('edit');
      expect(none[module]).toBe('none');
    }
  });
});

describe('permissions from module levels', () => {
  it('adds the sync permissions to a non-empty choice', () => {
    expect(permissionsFromModuleLevels({ patients: 'edit' }).sort()).toEqual(
      ['party:read', 'party:manage', 'upload:read', 'upload:write', 'sync:read', 'sync:write'].sort(),
    );
  });

  it('yields nothing for an all-none choice, which an editor refuses', () => {
    const allNone = Object.fromEntries(CLINIC_MODULES.map((module) => [module, 'none'])) as ModuleLevels;
    expect(permissionsFromModuleLevels(allNone)).toEqual([]);
    expect(permissionsFromModuleLevels({})).toEqual([]);
    expect(grantsAnyModule(allNone)).toBe(false);
    expect(grantsAnyModule({ expenses: 'view' })).toBe(true);
  });

  it('holds each permission once when modules share it', () => {
    const permissions = permissionsFromModuleLevels({ patients: 'view', doctors: 'edit', dashboard: 'view', settings: 'view' });
    expect(new Set(permissions).size).toBe(permissions.length);
    expect(permissions.sort()).toEqual(
      ['party:read', 'party:manage', 'tenant:read', 'configuration:read', 'sync:read', 'sync:write'].sort(),
    );
  });

  it.each<Partial<ModuleLevels>>([
    { appointments: 'edit', materials: 'view', expenses: 'edit' },
    { dashboard: 'edit', settings: 'edit' },
    { patients: 'edit', doctors: 'edit', materials: 'edit' },
  ])('round-trips %o through permissions when no other module shares its sets', (levels) => {
    const expected = Object.fromEntries(CLINIC_MODULES.map((module) => [module, levels[module] ?? 'none']));
    expect(moduleLevelsFromPermissions(permissionsFromModuleLevels(levels))).toEqual(expected);
  });
});

describe('can and patient scope', () => {
  it('is exact: party:manage does not imply party:read', () => {
    expect(can(['party:manage'], 'party:read')).toBe(false);
    expect(can(['party:manage'], 'party:manage')).toBe(true);
  });

  it('gives a patient scope to the patients module only', () => {
    expect(CLINIC_MODULES.filter(moduleTakesPatientScope)).toEqual(['patients']);
  });
});
