/**
 * The settings screen's areas and sections, and which of them a user sees.
 * Appearance belongs to the clinic area too, but it saves through the
 * configuration's save-and-publish, so it is offered once that arrives.
 */
import type { MessageKey } from '../../foundation/i18n/messageKeys';
import type { Permission } from '../../foundation/permissions/permissionStrings';

export type SettingsArea = 'user' | 'clinic';
export type SettingsSectionId = 'profile' | 'general' | 'team';

export interface SettingsSection {
  id: SettingsSectionId;
  area: SettingsArea;
  labelKey: MessageKey;
  descriptionKey: MessageKey;
  shown: (can: (permission: Permission) => boolean, signedIn: boolean) => boolean;
}

export const SETTINGS_SECTIONS: readonly SettingsSection[] = [
  {
    id: 'profile',
    area: 'user',
    labelKey: 'dental.settings.category.account',
    descriptionKey: 'dental.settings.category.accountDesc',
    shown: (_can, signedIn) => signedIn,
  },
  {
    id: 'general',
    area: 'clinic',
    labelKey: 'dental.settings.category.clinic',
    descriptionKey: 'dental.settings.category.clinicDesc',
    shown: (can) => can('configuration:read') || can('configuration:manage'),
  },
  {
    id: 'team',
    area: 'clinic',
    labelKey: 'dental.settings.category.team',
    descriptionKey: 'dental.settings.category.teamDesc',
    shown: (can) => can('tenant:manage-permissions'),
  },
];

export const AREA_LABEL_KEYS: Readonly<Record<SettingsArea, MessageKey>> = {
  user: 'dental.settings.area.user',
  clinic: 'dental.settings.area.clinic',
};

export interface AreaSections {
  area: SettingsArea;
  sections: SettingsSection[];
}

/** The areas that have sections for this user, user area first, each with its sections in order. */
export function visibleAreas(can: (permission: Permission) => boolean, signedIn: boolean): AreaSections[] {
  const shown = SETTINGS_SECTIONS.filter((section) => section.shown(can, signedIn));
  return (['user', 'clinic'] as const)
    .map((area) => ({ area, sections: shown.filter((section) => section.area === area) }))
    .filter((entry) => entry.sections.length > 0);
}

/** The area tabs appear only when both areas have sections; otherwise the one area's name is a heading. */
export function showsAreaTabs(areas: readonly AreaSections[]): boolean {
  return areas.length > 1;
}

/** The first section of the user area, else of the clinic area; choosing an area selects its first section. */
export function firstSectionOf(areas: readonly AreaSections[], area?: SettingsArea): SettingsSectionId | null {
  const entry = area ? areas.find((candidate) => candidate.area === area) : areas[0];
  return entry?.sections[0]?.id ?? null;
}

/** The selection kept when it is still visible, else the first section. */
export function currentSection(areas: readonly AreaSections[], selected: SettingsSectionId | null): SettingsSection | null {
  const all = areas.flatMap((entry) => entry.sections);
  return all.find((section) => section.id === selected) ?? all[0] ?? null;
}
