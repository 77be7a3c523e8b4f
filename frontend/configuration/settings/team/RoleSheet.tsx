/**
 * "Change role" for one member: a choice among the templates; a member who
 * holds a role of their own (custom permissions) has it offered first, with
 * its section access to edit.
 */
import { useState, type FormEvent } from 'react';
import { useTranslate } from '../../../foundation/i18n/LocaleContext';
import type { MessageKey } from '../../../foundation/i18n/messageKeys';
import { changeMemberRole, updateRole } from '../../../foundation/permissions/rolesAndMembersApi';
import type { Member, Role } from '../../../foundation/permissions/roleRecords';
import { memberDisplayName } from './memberActions';
import { isMemberScopedSlug, roleLabel, templateRoles, templateSummary } from './roleKinds';
import { emptySectionAccess, sectionAccessOf, sectionAccessPermissions } from './sectionAccess';
import { SectionAccessEditor } from './SectionAccessEditor';
import { Sheet } from '../../../foundation/ui/Sheet';
import { teamFailureKey } from './teamData';

export interface RoleSheetProps {
  tenantId: string;
  member: Member;
  roles: readonly Role[];
  online: boolean;
  onClose: () => void;
  onSaved: () => Promise<void>;
}

export function RoleSheet({ tenantId, member, roles, online, onClose, onSaved }: RoleSheetProps) {
  const t = useTranslate();
  const held = roles.find((role) => role.id === member.roleId);
  const ownRole = held && isMemberScopedSlug(held.slug) ? held : null;
  const options = [...(ownRole ? [ownRole] : []), ...templateRoles(roles)];
  const [choice, setChoice] = useState(options.some((role) => role.id === member.roleId) ? member.roleId : '');
  const [access, setAccess] = useState(() => (ownRole ? sectionAccessOf(ownRole) : emptySectionAccess()));
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<MessageKey | null>(null);
  const editingOwnRole = ownRole !== null && choice === ownRole.id;
  const canSave = online && !saving && choice !== '' && (choice !== member.roleId || editingOwnRole);

  const save = async (event: FormEvent) => {
    event.preventDefault();
    if (!canSave) return;
    const permissions = sectionAccessPermissions(access);
    if (editingOwnRole && permissions.length === 0) return setError('dental.settings.team.templateNeedsPerms');
    setSaving(true);
    setError(null);
    try {
      if (editingOwnRole) await updateRole(tenantId, ownRole.id, { permissions, patientScope: access.patientScope });
      else await changeMemberRole(tenantId, member.membershipId, choice);
      await onSaved();
      onClose();
    } catch (failure) {
      setError(teamFailureKey(failure));
      setSaving(false);
    }
  };

  return (
    <Sheet title={t('dental.settings.team.actions.changeRole')} onClose={onClose} testId="role-sheet">
      <form className="n6-settings-form" onSubmit={(event) => void save(event)}>
        <p className="n6-settings-result-name">
          <bdi>{memberDisplayName(member)}</bdi>
        </p>
        <div className="n6-choice-list" role="radiogroup" aria-label={t('dental.settings.team.roleSheet.role')}>
          {options.map((role) => (
            <button key={role.id} type="button" role="radio" aria-checked={choice === role.id} className="n6-choice" onClick={() => setChoice(role.id)} data-testid={`role-choice-${role.slug}`}>
              <span className="n6-member-name">{roleLabel(role.slug, role.displayName, t)}</span>
              <span className="n6-settings-muted">{templateSummary(role, t)}</span>
            </button>
          ))}
        </div>
        {editingOwnRole && <SectionAccessEditor access={access} onChange={setAccess} disabled={saving} />}
        {error && (
          <p className="n6-settings-status n6-settings-status-error" role="alert" data-testid="role-sheet-error">
            {t(error)}
          </p>
        )}
        <div className="n6-settings-actions">
          <button type="button" className="n6-button n6-button-secondary" onClick={onClose}>
            {t('dental.settings.cancel')}
          </button>
          <button type="submit" className="n6-button n6-button-primary" disabled={!canSave} data-testid="role-sheet-save">
            {t(saving ? 'dental.settings.saving' : 'dental.settings.save')}
          </button>
        </div>
      </form>
    </Sheet>
  );
}
