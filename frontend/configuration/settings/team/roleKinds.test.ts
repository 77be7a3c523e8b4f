import { beforeAll, describe, expect, it } from 'vitest';
import { loadCatalogue } from '../../../foundation/i18n/catalogues';
import type { MessageKey } from '../../../foundation/i18n/messageKeys';
import { translate } from '../../../foundation/i18n/translate';
import { permissionsFromModuleLevels } from '../../../foundation/permissions/moduleLevels';
import type { Role } from '../../../foundation/permissions/roleRecords';
import { defaultTemplateId, isEditableTemplate, roleLabel, templateRoles, templateSummary } from './roleKinds';

beforeAll(async () => {
  await Promise.all([loadCatalogue('en'), loadCatalogue('ar')]);
});

const en = (key: MessageKey) => translate(key, { locale: 'en' });
const ar = (key: MessageKey) => translate(key, { locale: 'ar' });

function role(slug: string, isPlatformDefault = false, permissions: Role['permissions'] = ['tenant:read']): Role {
  return { id: `id-${slug}`, slug, displayName: `Name of ${slug}`, isPlatformDefault, patientScope: 'all', permissions };
}

const ROLES = [role('owner', true), role('manager', true), role('cashier', true), role('viewer', true), role('member-1'), role('template-a')];

describe('role kinds', () => {
  it('offers manager, viewer and the clinic’s templates; never owner, cashier or member-scoped roles', () => {
    expect(templateRoles(ROLES).map((entry) => entry.slug)).toEqual(['manager', 'viewer', 'template-a']);
    expect(ROLES.filter(isEditableTemplate).map((entry) => entry.slug)).toEqual(['template-a']);
    expect(isEditableTemplate({ ...role('template-b'), isPlatformDefault: true })).toBe(false);
  });

  it('pre-selects the viewer template, else the first', () => {
    expect(defaultTemplateId(templateRoles(ROLES))).toBe('id-viewer');
    expect(defaultTemplateId([role('template-a'), role('template-b')])).toBe('id-template-a');
    expect(defaultTemplateId([])).toBe('');
  });

  it('labels built-in and member-scoped roles from the catalogue and others by name', () => {
    expect(roleLabel('viewer', 'Viewer', en)).toBe('View only');
    expect(roleLabel('cashier', 'Cashier', ar)).toBe('موظف');
    expect(roleLabel('member-1', 'x', en)).toBe('Custom permissions');
    expect(roleLabel('template-a', 'Front desk', en)).toBe('Front desk');
  });
});

describe('template summary', () => {
  it('names each granted module with its level, the assigned range, and the number of the rest', () => {
    // Patients at view also reads doctors at view: both stand on party:read.
    const permissions = permissionsFromModuleLevels({ dashboard: 'view', appointments: 'view', patients: 'view', materials: 'edit', expenses: 'view' });
    expect(templateSummary({ permissions, patientScope: 'own' }, en)).toBe(
      'Dashboard: Editor · Appointments: View only · Patients: View only · Assigned · +3',
    );
    expect(templateSummary({ permissions: permissionsFromModuleLevels({ materials: 'edit' }), patientScope: 'all' }, en)).toBe(
      'Clinic inventory: Editor',
    );
  });

  it('says so when no module is granted', () => {
    expect(templateSummary({ permissions: ['sync:read'], patientScope: 'all' }, ar)).toBe('بدون صلاحيات أقسام');
  });
});
