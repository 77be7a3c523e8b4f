/**
 * The clinic's identity: name, phone, city and region. Loaded with
 * `tenant:read`, editable with `configuration:manage`, read-only otherwise.
 */
import { useQuery } from '@tanstack/react-query';
import { useState } from 'react';
import { useTranslate } from '../../../foundation/i18n/LocaleContext';
import { failureMessageKey } from '../../../foundation/query/failureText';
import { useSession } from '../../../foundation/session/SessionProvider';
import { fetchTenantProfile, type TenantProfile } from '../../../foundation/session/tenantProfile';
import type { SectionProps } from '../SettingsScreen';
import { ErrorPanel, OfflineLine, ReadOnlyRow, SettingsCard } from '../settingsParts';
import { IdentityForm } from './IdentityForm';

export function ClinicDetails({ tenantId, online, can, report }: SectionProps) {
  const t = useTranslate();
  const { refreshMemberships } = useSession();
  const profile = useQuery({
    queryKey: ['settings', 'profile', tenantId],
    queryFn: () => fetchTenantProfile(tenantId ?? ''),
    enabled: online && tenantId !== null && can('tenant:read'),
    retry: false,
  });
  const [saved, setSaved] = useState<TenantProfile | null>(null);
  const shown = saved ?? profile.data;

  let body;
  if (profile.isError && !shown) {
    body = (
      <ErrorPanel
        messageKey={failureMessageKey(profile.error, 'dental.settings.clinic.loadFailed')}
        onRetry={() => void profile.refetch()}
        testId="settings-clinic-error"
      />
    );
  } else if (!shown) {
    body = online ? <span className="n6-skeleton n6-settings-skeleton-block" aria-busy="true" aria-label={t('state.loading')} /> : <OfflineLine />;
  } else if (can('configuration:manage') && tenantId) {
    body = (
      <IdentityForm
        tenantId={tenantId}
        profile={shown}
        online={online}
        report={report}
        onSaved={(next) => {
          setSaved(next);
          // The clinic's name is also the organisation's name in the memberships.
          void refreshMemberships();
        }}
      />
    );
  } else {
    body = (
      <dl className="n6-settings-rows" data-testid="settings-clinic-readonly">
        <ReadOnlyRow label={t('dental.settings.clinic.name')} value={shown.displayName} />
        <ReadOnlyRow label={t('dental.settings.clinic.phone')} value={shown.phone} />
        <ReadOnlyRow label={t('dental.settings.clinic.city')} value={shown.city} />
        <ReadOnlyRow label={t('dental.settings.clinic.region')} value={shown.region} />
      </dl>
    );
  }
  return (
    <div className="n6-settings-stack" data-testid="settings-clinic">
      <SettingsCard title={t('dental.settings.clinic.identityTitle')}>{body}</SettingsCard>
    </div>
  );
}
