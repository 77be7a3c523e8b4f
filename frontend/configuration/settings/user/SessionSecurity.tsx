/** Signing out the user's other devices, or all of them (this one too). */
import { useState } from 'react';
import { useTranslate } from '../../../foundation/i18n/LocaleContext';
import { revokeAllSessions, revokeOtherSessions } from '../../../foundation/session/accountSessions';
import { SettingsCard, type ReportStatus } from '../settingsParts';
import type { SignOut } from './useSignOut';

export function SessionSecurity({ online, report, signOut }: { online: boolean; report: ReportStatus; signOut: SignOut }) {
  const t = useTranslate();
  const [running, setRunning] = useState(false);

  const run = async (all: boolean) => {
    setRunning(true);
    report(null);
    try {
      if (all) {
        await revokeAllSessions();
        await signOut.signOut();
        return;
      }
      await revokeOtherSessions();
      report({ key: 'dental.settings.security.signedOutOthers', tone: 'success' });
    } catch {
      report({ key: 'dental.settings.security.failed', tone: 'error' });
    }
    setRunning(false);
  };

  const disabled = !online || running || signOut.running;
  return (
    <SettingsCard title={t('dental.settings.security.title')} testId="settings-security">
      <p className="n6-settings-muted">{t('dental.settings.security.help')}</p>
      <div className="n6-settings-actions">
        <button type="button" className="n6-button n6-button-secondary" disabled={disabled} onClick={() => void run(false)} data-testid="settings-sign-out-others">
          {t('dental.settings.security.signOutOthers')}
        </button>
        <button
          type="button"
          className="n6-button n6-button-secondary n6-settings-danger"
          disabled={disabled}
          onClick={() => void run(true)}
          data-testid="settings-sign-out-all"
        >
          {t('dental.settings.security.signOutAll')}
        </button>
      </div>
    </SettingsCard>
  );
}
