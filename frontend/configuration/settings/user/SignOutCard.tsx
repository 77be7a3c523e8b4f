/** Sign-out on this device, and the notice of offline operations it kept, which the user confirms. */
import { LogOut } from 'lucide-react';
import { formatNumber } from '../../../foundation/i18n/formatting';
import { useLocale, useTranslate } from '../../../foundation/i18n/LocaleContext';
import { SettingsCard } from '../settingsParts';
import type { SignOut } from './useSignOut';

export function SignOutCard({ signOut }: { signOut: SignOut }) {
  const t = useTranslate();
  const { locale } = useLocale();
  return (
    <SettingsCard title={t('dental.settings.signOut.title')} testId="settings-sign-out">
      <p className="n6-settings-muted">{t('dental.settings.signOut.help')}</p>
      <div className="n6-settings-actions">
        <button
          type="button"
          className="n6-button n6-button-secondary n6-settings-danger"
          disabled={signOut.running}
          onClick={() => void signOut.signOut()}
          data-testid="settings-sign-out-button"
        >
          <LogOut size={16} aria-hidden="true" />
          {t('dental.settings.signOut.action')}
        </button>
      </div>
      {signOut.notice && (
        <div className="n6-overlay">
          <div className="n6-dialog" role="alertdialog" aria-modal="true" aria-labelledby="n6-sign-out-notice" data-testid="sign-out-notice">
            <h3 id="n6-sign-out-notice">{t('dental.settings.signOut.title')}</h3>
            <p>{t('dental.settings.signOut.retained', { count: formatNumber(signOut.notice.pendingOperationsRetained, locale) })}</p>
            <div className="n6-settings-actions">
              <button type="button" className="n6-button n6-button-primary" disabled={signOut.running} onClick={() => void signOut.finish()} autoFocus>
                {t('dental.settings.signOut.continue')}
              </button>
            </div>
          </div>
        </div>
      )}
    </SettingsCard>
  );
}
