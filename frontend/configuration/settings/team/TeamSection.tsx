/**
 * Team & permissions: creating employees, the members list with its actions,
 * the role sheet, and the roles and templates. Members and roles are read
 * together and read again after every change of them.
 */
import { useCallback, useState } from 'react';
import { useTranslate } from '../../../foundation/i18n/LocaleContext';
import { regenerateSignInCode, runMemberAction, archiveRole } from '../../../foundation/permissions/rolesAndMembersApi';
import type { Member, Role } from '../../../foundation/permissions/roleRecords';
import { useSession } from '../../../foundation/session/SessionProvider';
import type { SectionProps } from '../SettingsScreen';
import { ErrorPanel, OfflineLine } from '../settingsParts';
import { CreateEmployee } from './CreateEmployee';
import { EmployeeResult, type TeamResult } from './EmployeeResult';
import { viewerOf, type MemberActionId } from './memberActions';
import { MemberList } from './MemberList';
import { RoleSheet } from './RoleSheet';
import { RolesList } from './RolesList';
import { teamFailureKey, useTeamData } from './teamData';
import { TemplateSheet } from './TemplateSheet';

type TeamSheet = { kind: 'role'; member: Member } | { kind: 'template'; role: Role | null };

export function TeamSection({ tenantId, online, report }: SectionProps) {
  const t = useTranslate();
  const { state } = useSession();
  const team = useTeamData(tenantId, online);
  const [busy, setBusy] = useState(false);
  const [result, setResult] = useState<TeamResult | null>(null);
  const [sheet, setSheet] = useState<TeamSheet | null>(null);
  const reload = team.refetch;
  const act = useCallback(
    async (work: () => Promise<void>) => {
      setBusy(true);
      report(null);
      try {
        await work();
      } finally {
        setBusy(false);
      }
    },
    [report],
  );

  if (!tenantId) return null;
  if (!team.data) {
    if (team.isError) return <ErrorPanel messageKey={teamFailureKey(team.error)} onRetry={() => void reload()} testId="team-error" />;
    return online ? <span className="n6-skeleton n6-settings-skeleton-block" aria-busy="true" aria-label={t('state.loading')} /> : <OfflineLine />;
  }
  const { members, roles } = team.data;
  const userId = state.kind === 'authenticated' ? state.user.userId : '';

  const onAction = (member: Member, action: MemberActionId) => {
    if (action === 'changeRole') return setSheet({ kind: 'role', member });
    void act(async () => {
      try {
        if (action === 'newCode') {
          const renewed = await regenerateSignInCode(tenantId, member.membershipId);
          setResult({ titleKey: 'dental.settings.team.newCode.title', statusKey: 'dental.settings.team.newCode.status', member: renewed });
        } else if (action === 'resetPin') {
          await runMemberAction(tenantId, member.membershipId, 'reset-pin');
          report({ key: 'dental.settings.team.pinReset', tone: 'success' });
        } else {
          await runMemberAction(tenantId, member.membershipId, 'deactivate');
          await reload();
          report({ key: 'dental.settings.team.deactivated', tone: 'success' });
        }
      } catch (error) {
        report({ key: teamFailureKey(error, action === 'resetPin' ? 'dental.settings.team.pinResetFailed' : 'settings.error'), tone: 'error' });
      }
    });
  };

  const deleteTemplate = (role: Role) =>
    void act(async () => {
      try {
        await archiveRole(tenantId, role.id);
        await reload();
        report({ key: 'dental.settings.team.roles.deleted', tone: 'success' });
      } catch (error) {
        report({ key: teamFailureKey(error), tone: 'error' });
      }
    });

  const afterSheetSave = (status?: 'template') => async () => {
    await reload();
    report(status ? { key: 'dental.settings.team.roles.saved', tone: 'success' } : { key: 'dental.settings.saved', tone: 'success' });
  };

  return (
    <div className="n6-settings-stack" data-testid="settings-team">
      {result && <EmployeeResult result={result} report={report} onDone={() => setResult(null)} />}
      <CreateEmployee
        tenantId={tenantId}
        roles={roles}
        online={online}
        busy={busy}
        act={act}
        reload={reload}
        report={report}
        onCreated={(member) => setResult({ titleKey: 'dental.settings.team.result.title', member })}
      />
      <MemberList members={members} roles={roles} viewer={viewerOf(members, userId)} online={online} busy={busy} onAction={onAction} />
      <RolesList
        roles={roles}
        enabled={online && !busy}
        onNew={() => setSheet({ kind: 'template', role: null })}
        onEdit={(role) => setSheet({ kind: 'template', role })}
        onDelete={deleteTemplate}
      />
      {sheet?.kind === 'role' && (
        <RoleSheet tenantId={tenantId} member={sheet.member} roles={roles} online={online} onClose={() => setSheet(null)} onSaved={afterSheetSave()} />
      )}
      {sheet?.kind === 'template' && (
        <TemplateSheet tenantId={tenantId} role={sheet.role} online={online} onClose={() => setSheet(null)} onSaved={afterSheetSave('template')} />
      )}
    </div>
  );
}
