/** The section access editor's state: a level per clinic module and the patients' range. */
import {
  CLINIC_MODULES,
  grantsAnyModule,
  moduleLevelsFromPermissions,
  permissionsFromModuleLevels,
  type ModuleLevels,
} from '../../../foundation/permissions/moduleLevels';
import type { Permission } from '../../../foundation/permissions/permissionStrings';
import type { PatientScope, Role } from '../../../foundation/permissions/roleRecords';

export interface SectionAccess {
  levels: ModuleLevels;
  patientScope: PatientScope;
}

/** New editors start with every module at none and the range all. */
export function emptySectionAccess(): SectionAccess {
  return { levels: Object.fromEntries(CLINIC_MODULES.map((module) => [module, 'none'])) as ModuleLevels, patientScope: 'all' };
}

export function sectionAccessOf(role: Pick<Role, 'permissions' | 'patientScope'>): SectionAccess {
  return { levels: moduleLevelsFromPermissions(role.permissions), patientScope: role.patientScope };
}

export function sectionAccessPermissions(access: SectionAccess): Permission[] {
  return permissionsFromModuleLevels(access.levels);
}

export function grantsAnySection(access: SectionAccess): boolean {
  return grantsAnyModule(access.levels);
}
