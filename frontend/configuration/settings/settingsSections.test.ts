import { describe, expect, it } from 'vitest';
import type { Permission } from '../../foundation/permissions/permissionStrings';
import { currentSection, firstSectionOf, showsAreaTabs, visibleAreas } from './settingsSections';

const grants = (...permissions: Permission[]) => (permission: Permission) => permissions.includes(permission);

describe('settings areas and sections', () => {
  it.each<[string, Permission[], boolean, Array<[string, string[]]>]>([
    ['configuration:read only: the clinic details, no team', ['configuration:read'], true, [['user', ['profile']], ['clinic', ['general']]]],
    ['configuration:manage counts as reading', ['configuration:manage'], true, [['user', ['profile']], ['clinic', ['general']]]],
    ['team management without configuration', ['tenant:manage-permissions'], true, [['user', ['profile']], ['clinic', ['team']]]],
    ['everything', ['configuration:read', 'tenant:manage-permissions'], true, [['user', ['profile']], ['clinic', ['general', 'team']]]],
    ['nothing of the clinic', ['tenant:read'], true, [['user', ['profile']]]],
    ['not signed in', ['configuration:read'], false, [['clinic', ['general']]]],
  ])('%s', (_case, permissions, signedIn, expected) => {
    const areas = visibleAreas(grants(...permissions), signedIn);
    expect(areas.map((entry) => [entry.area, entry.sections.map((section) => section.id)])).toEqual(expected);
  });

  it('shows tabs only when both areas have sections, and starts on the user area', () => {
    const both = visibleAreas(grants('tenant:manage-permissions'), true);
    expect(showsAreaTabs(both)).toBe(true);
    expect(firstSectionOf(both)).toBe('profile');
    expect(firstSectionOf(both, 'clinic')).toBe('team');
    const clinicOnly = visibleAreas(grants('configuration:read'), false);
    expect(showsAreaTabs(clinicOnly)).toBe(false);
    expect(firstSectionOf(clinicOnly)).toBe('general');
  });

  it('keeps a selection that is still shown and otherwise falls back to the first section', () => {
    const areas = visibleAreas(grants('configuration:read', 'tenant:manage-permissions'), true);
    expect(currentSection(areas, 'team')?.id).toBe('team');
    const fewer = visibleAreas(grants('configuration:read'), true);
    expect(currentSection(fewer, 'team')?.id).toBe('profile');
  });
});
