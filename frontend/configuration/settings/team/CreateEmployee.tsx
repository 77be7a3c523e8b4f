/**
 * "Create an employee": a name and either a ready template or section access
 * (which makes a member-scoped role first). The answer's sign-in code goes to
 * the result panel.
 */
import { useState, type FormEvent } from 'react';
import { useTranslate } from '../../../foundation/i18n/LocaleContext';
import { createRole, inviteMember } from '../../../foundation/permissions/rolesAndMembersApi';
import type { InvitedMember, Role } from '../../../foundation/permissions/roleRecords';
import { SettingsCard, type ReportStatus } from '../settingsParts';
import { defaultTemplateId, roleLabel, templateRoles, templateSummary } from './roleKinds';
import { emptySectionAccess, grantsAnySection, sectionAccessPermissions } from './sectionAccess';
import { SectionAccessEditor } from './SectionAccessEditor';
import { teamFailureKey } from './teamData';

type AccessType = 'template' | 'sections';

export interface CreateEmployeeProps {
  tenantId: string;
  roles: readonly Role[];
  online: boolean;
  busy: boolean;
  /** Runs a team change: busy while it runs. */
  act: (work: () => Promise<void>) => Promise<void>;
  reload: () => Promise<unknown>;
  report: ReportStatus;
  onCreated: (member: InvitedMember) => void;
}

export function CreateEmployee({ tenantId, roles, online, busy, act, reload, report, onCreated }: CreateEmployeeProps) {
  const t = useTranslate();
  const templates = templateRoles(roles);
  const [name, setName] = useState('');
  const [accessType, setAccessType] = useState<AccessType>('template');
  const [templateId, setTemplateId] = useState(() => defaultTemplateId(templates));
  const [access, setAccess] = useState(emptySectionAccess);
  const chosen = accessType === 'template' ? templates.some((role) => role.id === templateId) : grantsAnySection(access);
  const canCreate = online && !busy && name.trim() !== '' && chosen;

  const reset = () => {
    setName('');
    setAccessType('template');
    setTemplateId(defaultTemplateId(templates));
    setAccess(emptySectionAccess());
  };

  const create = (event: FormEvent) => {
    event.preventDefault();
    if (!canCreate) return;
    void act(async () => {
      try {
        let roleId = templateId;
        if (accessType === 'sections') {
          const permissions = sectionAccessPermissions(access);
          if (permissions.length === 0) return report({ key: 'dental.settings.team.templateNeedsPerms', tone: 'error' });
          const role = await createRole(tenantId, {
            name: t('dental.settings.team.memberScopedRole'),
            permissions,
            scope: 'member',
            patientScope: access.patientScope,
          });
          await reload();
          roleId = role.id;
        }
        const invited = await inviteMember(tenantId, { name: name.trim(), roleId });
        onCreated(invited);
        reset();
        await reload();
      } catch (error) {
        report({ key: teamFailureKey(error), tone: 'error' });
      }
    });
  };

  return (
    <SettingsCard title={t('dental.settings.team.create.title')} testId="create-employee">
      <form className="n6-settings-form" onSubmit={create}>
        <label className="n6-settings-field">
          <span className="n6-settings-label">{t('dental.settings.team.create.name')}</span>
          <input className="n6-input" value={name} maxLength={255} disabled={!online} onChange={(event) => setName(event.target.value)} data-testid="create-employee-name" />
        </label>
        <div className="n6-settings-field">
          <span className="n6-settings-label" id="n6-create-access-type">
            {t('dental.settings.team.create.accessType')}
          </span>
          <div className="n6-segmented" role="radiogroup" aria-labelledby="n6-create-access-type">
            {(['template', 'sections'] as const).map((type) => (
              <button key={type} type="button" role="radio" aria-checked={accessType === type} disabled={!online} onClick={() => setAccessType(type)} data-testid={`create-employee-access-${type}`}>
                {t(type === 'template' ? 'dental.settings.team.create.useTemplate' : 'dental.settings.team.create.chooseSections')}
              </button>
            ))}
          </div>
        </div>
        {accessType === 'template' ? (
          <label className="n6-settings-field">
            <span className="n6-settings-label">{t('dental.settings.team.create.template')}</span>
            <select className="n6-input" value={templateId} disabled={!online} onChange={(event) => setTemplateId(event.target.value)} data-testid="create-employee-template">
              {templates.map((role) => (
                <option key={role.id} value={role.id}>
                  {`${roleLabel(role.slug, role.displayName, t)} — ${templateSummary(role, t)}`}
                </option>
              ))}
            </select>
          </label>
        ) : (
          <SectionAccessEditor access={access} onChange={setAccess} disabled={!online} />
        )}
        <div className="n6-settings-actions">
          <button type="submit" className="n6-button n6-button-primary" disabled={!canCreate} data-testid="create-employee-submit">
            {t('dental.settings.team.create.submit')}
          </button>
        </div>
      </form>
    </SettingsCard>
  );
}
