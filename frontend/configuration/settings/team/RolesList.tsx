/** "Roles & permissions": every template with its summary; the clinic's own ones can be edited and deleted. */
import { Plus } from 'lucide-react';
import { useTranslate } from '../../../foundation/i18n/LocaleContext';
import type { Role } from '../../../foundation/permissions/roleRecords';
import { SettingsCard } from '../settingsParts';
import { isEditableTemplate, roleLabel, templateRoles, templateSummary } from './roleKinds';

export interface RolesListProps {
  roles: readonly Role[];
  enabled: boolean;
  onNew: () => void;
  onEdit: (role: Role) => void;
  onDelete: (role: Role) => void;
}

export function RolesList({ roles, enabled, onNew, onEdit, onDelete }: RolesListProps) {
  const t = useTranslate();
  const newTemplate = (
    <button type="button" className="n6-button n6-button-secondary n6-button-small" disabled={!enabled} onClick={onNew} data-testid="roles-new-template">
      <Plus size={16} aria-hidden="true" />
      {t('dental.settings.team.roles.new')}
    </button>
  );
  return (
    <SettingsCard title={t('dental.settings.team.roles.title')} actions={newTemplate} testId="team-roles">
      <ul className="n6-settings-list">
        {templateRoles(roles).map((role) => (
          <li key={role.id} className="n6-settings-list-row" data-testid={`team-role-${role.slug}`}>
            <span className="n6-settings-list-main">
              <bdi className="n6-member-name">{roleLabel(role.slug, role.displayName, t)}</bdi>
              <span className="n6-settings-muted">{templateSummary(role, t)}</span>
            </span>
            {isEditableTemplate(role) ? (
              <span className="n6-settings-row-actions">
                <button type="button" className="n6-button n6-button-quiet n6-button-small" disabled={!enabled} onClick={() => onEdit(role)} data-testid="role-edit">
                  {t('dental.settings.team.roles.edit')}
                </button>
                <button type="button" className="n6-button n6-button-quiet n6-button-small n6-settings-danger" disabled={!enabled} onClick={() => onDelete(role)} data-testid="role-delete">
                  {t('dental.settings.team.roles.delete')}
                </button>
              </span>
            ) : (
              <span className="n6-settings-badge">{t('dental.settings.team.roles.builtIn')}</span>
            )}
          </li>
        ))}
      </ul>
    </SettingsCard>
  );
}
