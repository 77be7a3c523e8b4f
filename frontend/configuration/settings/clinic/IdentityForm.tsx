/** The editable clinic identity: saved trimmed, blank optional fields as nothing. */
import { useState, type FormEvent } from 'react';
import { useTranslate } from '../../../foundation/i18n/LocaleContext';
import type { MessageKey } from '../../../foundation/i18n/messageKeys';
import { failureMessageKey } from '../../../foundation/query/failureText';
import { saveTenantIdentity, type TenantIdentity, type TenantProfile } from '../../../foundation/session/tenantProfile';
import type { ReportStatus } from '../settingsParts';

type FieldName = 'displayName' | 'phone' | 'city' | 'region';

const FIELDS: ReadonlyArray<{ name: FieldName; labelKey: MessageKey; maxLength: number; dir?: 'ltr' }> = [
  { name: 'displayName', labelKey: 'dental.settings.clinic.name', maxLength: 255 },
  { name: 'phone', labelKey: 'dental.settings.clinic.phone', maxLength: 64, dir: 'ltr' },
  { name: 'city', labelKey: 'dental.settings.clinic.city', maxLength: 128 },
  { name: 'region', labelKey: 'dental.settings.clinic.region', maxLength: 128 },
];

/** The fields as they are sent: the name trimmed, the others trimmed or null when blank. */
export function identityOf(fields: Record<FieldName, string>): TenantIdentity {
  const optional = (value: string) => (value.trim() === '' ? null : value.trim());
  return { displayName: fields.displayName.trim(), phone: optional(fields.phone), city: optional(fields.city), region: optional(fields.region) };
}

export function IdentityForm({
  tenantId,
  profile,
  online,
  report,
  onSaved,
}: {
  tenantId: string;
  profile: TenantProfile;
  online: boolean;
  report: ReportStatus;
  onSaved: (profile: TenantProfile) => void;
}) {
  const t = useTranslate();
  const [fields, setFields] = useState<Record<FieldName, string>>({
    displayName: profile.displayName,
    phone: profile.phone ?? '',
    city: profile.city ?? '',
    region: profile.region ?? '',
  });
  const [saving, setSaving] = useState(false);

  const save = async (event: FormEvent) => {
    event.preventDefault();
    setSaving(true);
    report(null);
    try {
      onSaved(await saveTenantIdentity(tenantId, identityOf(fields)));
      report({ key: 'dental.settings.saved', tone: 'success' });
    } catch (error) {
      report({ key: failureMessageKey(error, 'settings.error'), tone: 'error' });
    }
    setSaving(false);
  };

  return (
    <form className="n6-settings-form" onSubmit={(event) => void save(event)} data-testid="settings-clinic-form">
      {FIELDS.map((field) => (
        <label key={field.name} className="n6-settings-field">
          <span className="n6-settings-label">{t(field.labelKey)}</span>
          <input
            className="n6-input"
            value={fields[field.name]}
            maxLength={field.maxLength}
            dir={field.dir}
            disabled={!online}
            data-testid={`settings-clinic-${field.name}`}
            onChange={(event) => setFields((all) => ({ ...all, [field.name]: event.target.value }))}
          />
        </label>
      ))}
      <div className="n6-settings-actions">
        <button type="submit" className="n6-button n6-button-primary" disabled={!online || saving || fields.displayName.trim() === ''} data-testid="settings-clinic-save">
          {t(saving ? 'dental.settings.saving' : 'dental.settings.save')}
        </button>
      </div>
    </form>
  );
}
