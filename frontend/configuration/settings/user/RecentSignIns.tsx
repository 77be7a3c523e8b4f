/** The user's latest sign-ins, each with its device and its time in the clinic's time zone. */
import { useQuery } from '@tanstack/react-query';
import { CircleHelp, Monitor, Smartphone, Tablet, type LucideIcon } from 'lucide-react';
import { formattingPreferences } from '../../../foundation/i18n/formatting';
import { useLocale, useTranslate } from '../../../foundation/i18n/LocaleContext';
import type { MessageKey } from '../../../foundation/i18n/messageKeys';
import { fetchLoginHistory, type DeviceType, type LoginHistoryEntry } from '../../../foundation/session/accountSessions';
import { useSession } from '../../../foundation/session/SessionProvider';
import { OfflineLine, SettingsCard } from '../settingsParts';
import { clinicTimeZone, describeSignInTime } from '../signInTime';

const DEVICE_ICONS: Readonly<Record<DeviceType, LucideIcon>> = {
  desktop: Monitor,
  mobile: Smartphone,
  tablet: Tablet,
  unknown: CircleHelp,
};

const DEVICE_LABEL_KEYS: Readonly<Record<DeviceType, MessageKey>> = {
  desktop: 'devices.kind.desktop',
  mobile: 'devices.kind.mobile',
  tablet: 'devices.kind.tablet',
  unknown: 'devices.kind.unknown',
};

export function RecentSignIns({ online, configuration }: { online: boolean; configuration: Readonly<Record<string, unknown>> }) {
  const t = useTranslate();
  const { state } = useSession();
  const userId = state.kind === 'authenticated' ? state.user.userId : null;
  const history = useQuery({
    queryKey: ['settings', 'login-history', userId],
    queryFn: fetchLoginHistory,
    enabled: online && userId !== null,
    retry: false,
  });

  let body;
  if (!online) body = <OfflineLine />;
  else if (history.isError) body = <p role="alert">{t('dental.settings.signIns.failed')}</p>;
  else if (!history.data) body = <span className="n6-skeleton n6-settings-skeleton-line" aria-busy="true" aria-label={t('state.loading')} />;
  else if (history.data.length === 0) body = <p className="n6-settings-muted">{t('dental.settings.signIns.empty')}</p>;
  else
    body = (
      <ul className="n6-settings-list" data-testid="settings-sign-ins">
        {history.data.map((entry) => (
          <SignInRow key={entry.id} entry={entry} configuration={configuration} />
        ))}
      </ul>
    );
  return (
    <SettingsCard title={t('dental.settings.signIns.title')} testId="settings-recent-sign-ins">
      {body}
    </SettingsCard>
  );
}

function SignInRow({ entry, configuration }: { entry: LoginHistoryEntry; configuration: Readonly<Record<string, unknown>> }) {
  const t = useTranslate();
  const { locale } = useLocale();
  const Icon = DEVICE_ICONS[entry.deviceType];
  const when = describeSignInTime(entry.loggedInAt, {
    timeZone: clinicTimeZone(configuration['locale.timezone']),
    now: new Date(),
    preferences: formattingPreferences(locale, configuration),
  });
  return (
    <li className="n6-settings-list-row">
      <Icon size={18} aria-hidden="true" />
      <bdi className="n6-settings-list-main">{entry.deviceLabel || t(DEVICE_LABEL_KEYS[entry.deviceType])}</bdi>
      <span className="n6-settings-muted">{t(when.key, when.vars)}</span>
    </li>
  );
}
