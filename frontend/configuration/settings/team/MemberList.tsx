/** The members list: search, the active count, and each member's row with its actions. */
import { Search } from 'lucide-react';
import { useState } from 'react';
import { formatNumber } from '../../../foundation/i18n/formatting';
import { useLocale, useTranslate } from '../../../foundation/i18n/LocaleContext';
import { isOwnerRole, type Member, type Role } from '../../../foundation/permissions/roleRecords';
import { SettingsCard } from '../settingsParts';
import { activeMemberCount, memberActions, memberDisplayName, memberInitial, searchMembers, type MemberActionId, type TeamViewer } from './memberActions';
import { MemberActionsMenu } from './MemberActionsMenu';
import { roleLabel } from './roleKinds';

export interface MemberListProps {
  members: readonly Member[];
  roles: readonly Role[];
  viewer: TeamViewer;
  online: boolean;
  busy: boolean;
  onAction: (member: Member, action: MemberActionId) => void;
}

export function MemberList({ members, roles, viewer, online, busy, onAction }: MemberListProps) {
  const t = useTranslate();
  const { locale } = useLocale();
  const [query, setQuery] = useState('');
  const rows = searchMembers(members, query);
  const count = (
    <span className="n6-settings-badge" data-testid="team-active-count">
      {t('dental.settings.team.members.count', { count: formatNumber(activeMemberCount(members), locale) })}
    </span>
  );
  return (
    <SettingsCard title={t('dental.settings.team.members.title')} actions={count} testId="team-members">
      <label className="n6-search">
        <Search size={16} aria-hidden="true" />
        <input
          type="search"
          value={query}
          placeholder={t('dental.settings.team.members.search')}
          aria-label={t('dental.settings.team.members.search')}
          onChange={(event) => setQuery(event.target.value)}
          data-testid="team-member-search"
        />
      </label>
      {rows.length === 0 ? (
        <p className="n6-settings-muted">{t('dental.settings.team.members.noMatch')}</p>
      ) : (
        <ul className="n6-settings-list">
          {rows.map((member) => {
            const actions = online && !busy ? memberActions(member, viewer) : [];
            const owner = isOwnerRole(member.roleSlug);
            return (
              <li key={member.membershipId} className="n6-settings-list-row n6-member-row" data-testid={`team-member-${member.membershipId}`}>
                <span className="n6-settings-avatar" aria-hidden="true">
                  {memberInitial(member)}
                </span>
                <span className="n6-settings-list-main">
                  <bdi className="n6-member-name">{memberDisplayName(member)}</bdi>
                  <span className="n6-settings-muted">{roleLabel(member.roleSlug, roles.find((role) => role.id === member.roleId)?.displayName, t)}</span>
                </span>
                {owner && <span className="n6-settings-badge n6-settings-badge-primary">{t('dental.settings.team.members.ownerBadge')}</span>}
                {member.status === 'pending_activation' && (
                  <span className="n6-settings-badge n6-settings-badge-warning" data-testid="team-member-pending">
                    {t('dental.settings.team.members.pending')}
                  </span>
                )}
                {actions.length > 0 ? (
                  <MemberActionsMenu actions={actions} onChoose={(action) => onAction(member, action)} />
                ) : (
                  owner && <span className="n6-settings-muted n6-member-note">{t('dental.settings.team.ownerReadonly')}</span>
                )}
              </li>
            );
          })}
        </ul>
      )}
    </SettingsCard>
  );
}
