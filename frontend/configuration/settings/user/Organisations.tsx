/** The user's organisations when there is more than one: the current one, and "Switch" for each other. */
import { Building2 } from 'lucide-react';
import { useTranslate } from '../../../foundation/i18n/LocaleContext';
import { useSession } from '../../../foundation/session/SessionProvider';
import { SettingsCard } from '../settingsParts';

export function Organisations({ online, navigate }: { online: boolean; navigate: (address: string) => void }) {
  const t = useTranslate();
  const { state, selectedTenantId, selectTenant } = useSession();
  const memberships = state.kind === 'authenticated' ? state.memberships : [];
  if (memberships.length <= 1) return null;
  const switchTo = (tenantId: string) => {
    selectTenant(tenantId);
    navigate('/');
  };
  return (
    <SettingsCard title={t('dental.settings.organisations.title')} testId="settings-organisations">
      <ul className="n6-settings-list">
        {memberships.map((membership) => (
          <li key={membership.membershipId} className="n6-settings-list-row">
            <Building2 size={18} aria-hidden="true" />
            <bdi className="n6-settings-list-main">{membership.tenantDisplayName}</bdi>
            {membership.tenantId === selectedTenantId ? (
              <span className="n6-settings-badge">{t('dental.settings.organisations.current')}</span>
            ) : (
              <button
                type="button"
                className="n6-button n6-button-secondary n6-button-small"
                disabled={!online}
                onClick={() => switchTo(membership.tenantId)}
                data-testid={`settings-switch-${membership.tenantId}`}
              >
                {t('dental.settings.organisations.switch')}
              </button>
            )}
          </li>
        ))}
      </ul>
    </SettingsCard>
  );
}
