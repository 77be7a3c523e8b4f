/**
 * What each role is on the team screen, which roles are offered as templates,
 * how a role is labelled and how a template's section access is summarised.
 */
import type { MessageKey } from '../../../foundation/i18n/messageKeys';
import { CLINIC_MODULES, moduleLevelsFromPermissions, type ClinicModule, type ModuleLevel } from '../../../foundation/permissions/moduleLevels';
import { OWNER_ROLE_SLUG, type Role } from '../../../foundation/permissions/roleRecords';

export type RoleKind = 'owner' | 'memberScoped' | 'builtInTemplate' | 'builtInHidden' | 'clinicTemplate';

export const MEMBER_SCOPED_PREFIX = 'member-';
const BUILT_IN_TEMPLATES: ReadonlySet<string> = new Set(['manager', 'viewer']);
const BUILT_IN_HIDDEN: ReadonlySet<string> = new Set(['cashier']);

export function isMemberScopedSlug(slug: string): boolean {
  return slug.startsWith(MEMBER_SCOPED_PREFIX);
}

export function roleKind(slug: string): RoleKind {
  if (slug === OWNER_ROLE_SLUG) return 'owner';
  if (isMemberScopedSlug(slug)) return 'memberScoped';
  if (BUILT_IN_TEMPLATES.has(slug)) return 'builtInTemplate';
  if (BUILT_IN_HIDDEN.has(slug)) return 'builtInHidden';
  return 'clinicTemplate';
}

/** The roles offered as templates, in the service's order. */
export function templateRoles(roles: readonly Role[]): Role[] {
  return roles.filter((role) => {
    const kind = roleKind(role.slug);
    return kind === 'builtInTemplate' || kind === 'clinicTemplate';
  });
}

/** The clinic's own templates can be edited and deleted; built-in ones cannot. */
export function isEditableTemplate(role: Role): boolean {
  return roleKind(role.slug) === 'clinicTemplate' && !role.isPlatformDefault;
}

/** The template an employee form starts with: "viewer", else the first template. */
export function defaultTemplateId(templates: readonly Role[]): string {
  return (templates.find((role) => role.slug === 'viewer') ?? templates[0])?.id ?? '';
}

export const BUILT_IN_ROLE_LABEL_KEYS: Readonly<Record<string, MessageKey>> = {
  owner: 'dental.settings.team.role.owner',
  manager: 'dental.settings.team.role.manager',
  viewer: 'dental.settings.team.role.viewer',
  cashier: 'dental.settings.team.role.cashier',
};

/** A role's label: the built-in names and "Custom permissions" from the catalogue, others their display name. */
export function roleLabel(slug: string, displayName: string | undefined, t: (key: MessageKey) => string): string {
  if (Object.hasOwn(BUILT_IN_ROLE_LABEL_KEYS, slug)) return t(BUILT_IN_ROLE_LABEL_KEYS[slug] as MessageKey);
  if (isMemberScopedSlug(slug)) return t('dental.settings.team.memberScopedRole');
  return displayName ?? slug;
}

export const MODULE_LABEL_KEYS: Readonly<Record<ClinicModule, MessageKey>> = {
  dashboard: 'dental.settings.team.module.dashboard',
  appointments: 'dental.settings.team.module.appointments',
  patients: 'dental.settings.team.module.patients',
  doctors: 'dental.settings.team.module.doctors',
  materials: 'dental.settings.team.module.materials',
  expenses: 'dental.settings.team.module.expenses',
  settings: 'dental.settings.team.module.settings',
};

export const LEVEL_LABEL_KEYS: Readonly<Record<ModuleLevel, MessageKey>> = {
  none: 'dental.settings.team.level.none',
  view: 'dental.settings.team.level.view',
  edit: 'dental.settings.team.level.edit',
};

const SUMMARY_SEPARATOR = ' · ';
const SUMMARY_SHOWN = 3;

/**
 * "Module: Level" for each granted module (patients with range own gets
 * " · Assigned"), the first three joined by " · ", then " · +N" for the rest;
 * "No section access" when nothing is granted.
 */
export function templateSummary(role: Pick<Role, 'permissions' | 'patientScope'>, t: (key: MessageKey) => string): string {
  const levels = moduleLevelsFromPermissions(role.permissions);
  const parts = CLINIC_MODULES.filter((module) => levels[module] !== 'none').map((module) => {
    const part = `${t(MODULE_LABEL_KEYS[module])}: ${t(LEVEL_LABEL_KEYS[levels[module]])}`;
    return module === 'patients' && role.patientScope === 'own' ? `${part}${SUMMARY_SEPARATOR}${t('dental.settings.team.scope.own')}` : part;
  });
  if (parts.length === 0) return t('dental.settings.team.noSectionAccess');
  const shown = parts.slice(0, SUMMARY_SHOWN).join(SUMMARY_SEPARATOR);
  return parts.length > SUMMARY_SHOWN ? `${shown}${SUMMARY_SEPARATOR}+${parts.length - SUMMARY_SHOWN}` : shown;
}
