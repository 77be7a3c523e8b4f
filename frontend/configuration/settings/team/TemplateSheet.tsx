/** A new template, or a clinic template edited: its name and section access. */
import { useState, type FormEvent } from 'react';
import { useTranslate } from '../../../foundation/i18n/LocaleContext';
import type { MessageKey } from '../../../foundation/i18n/messageKeys';
import { createRole, updateRole } from '../../../foundation/permissions/rolesAndMembersApi';
import type { Role } from '../../../foundation/permissions/roleRecords';
import { emptySectionAccess, sectionAccessOf, sectionAccessPermissions } from './sectionAccess';
import { SectionAccessEditor } from './SectionAccessEditor';
import { Sheet } from '../../../foundation/ui/Sheet';
import { teamFailureKey } from './teamData';

export interface TemplateSheetProps {
  tenantId: string;
  role: Role | null;
  online: boolean;
  onClose: () => void;
  /** Reloads the team and reports the save. */
  onSaved: () => Promise<void>;
}

export function TemplateSheet({ tenantId, role, online, onClose, onSaved }: TemplateSheetProps) {
  const t = useTranslate();
  const [name, setName] = useState(role?.displayName ?? '');
  const [access, setAccess] = useState(() => (role ? sectionAccessOf(role) : emptySectionAccess()));
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<MessageKey | null>(null);

  const save = async (event: FormEvent) => {
    event.preventDefault();
    const permissions = sectionAccessPermissions(access);
    if (permissions.length === 0) return setError('dental.settings.team.templateNeedsPerms');
    setSaving(true);
    setError(null);
    try {
      const changes = { name: name.trim(), permissions, patientScope: access.patientScope };
      if (role) await updateRole(tenantId, role.id, changes);
      else await createRole(tenantId, { ...changes, scope: 'template' });
      await onSaved();
      onClose();
    } catch (failure) {
      setError(teamFailureKey(failure));
      setSaving(false);
    }
  };

  return (
    <Sheet title={t(role ? 'dental.settings.team.roles.edit' : 'dental.settings.team.roles.new')} onClose={onClose} testId="template-sheet">
      <form className="n6-settings-form" onSubmit={(event) => void save(event)}>
        <label className="n6-settings-field">
          <span className="n6-settings-label">{t('dental.settings.team.roles.name')}</span>
          <input className="n6-input" value={name} maxLength={255} onChange={(event) => setName(event.target.value)} data-testid="template-name" autoFocus />
        </label>
        <span className="n6-settings-label">{t('dental.settings.team.sectionAccess')}</span>
        <SectionAccessEditor access={access} onChange={setAccess} disabled={saving} />
        {error && (
          <p className="n6-settings-status n6-settings-status-error" role="alert" data-testid="template-error">
            {t(error)}
          </p>
        )}
        <div className="n6-settings-actions">
          <button type="button" className="n6-button n6-button-secondary" onClick={onClose}>
            {t('dental.settings.cancel')}
          </button>
          <button type="submit" className="n6-button n6-button-primary" disabled={!online || saving || name.trim() === ''} data-testid="template-save">
            {t(saving ? 'dental.settings.saving' : 'dental.settings.save')}
          </button>
        </div>
      </form>
    </Sheet>
  );
}
