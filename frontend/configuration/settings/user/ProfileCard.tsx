/** The signed-in user's name with the "Active" badge, and e-mail. */
import { UserRound } from 'lucide-react';
import { useTranslate } from '../../../foundation/i18n/LocaleContext';
import { useSession } from '../../../foundation/session/SessionProvider';
import { EMPTY_VALUE, SettingsCard } from '../settingsParts';

export function ProfileCard() {
  const t = useTranslate();
  const { state } = useSession();
  const user = state.kind === 'authenticated' ? state.user : null;
  return (
    <SettingsCard title={t('dental.settings.profile.title')} testId="settings-profile-card">
      <div className="n6-settings-profile">
        <span className="n6-settings-avatar" aria-hidden="true">
          <UserRound size={22} />
        </span>
        <div>
          <p className="n6-settings-profile-name">
            <span data-testid="settings-profile-name">{user?.displayName || EMPTY_VALUE}</span>
            {user && <span className="n6-settings-badge n6-settings-badge-success">{t('dental.settings.profile.active')}</span>}
          </p>
          <p className="n6-settings-muted">
            <bdi data-testid="settings-profile-email">{user?.email || EMPTY_VALUE}</bdi>
          </p>
        </div>
      </div>
    </SettingsCard>
  );
}
