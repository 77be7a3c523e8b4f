/** "Add service" / "Edit service" on the doctor record: name, price, currency, commission type and value, checked before saving. */
import { useState } from 'react';
import { useTranslate } from '../../../foundation/i18n/LocaleContext';
import type { MessageKey } from '../../../foundation/i18n/messageKeys';
import { failureMessageKey } from '../../../foundation/query/failureText';
import { Sheet } from '../../../foundation/ui/Sheet';
import { pendingErrorMessageKey } from '../../../offline/pending/pendingErrorMessages';
import type { ClinicDataAccess } from '../../shared/data/clinicDataAccess';
import { CURRENCY_CODES, currencyFractionDigits, isCurrencyCode, type CurrencyCode } from '../../shared/money/currencies';
import { limitDentalMoneyInput, moneyInputMaxLength, moneyMajorToMinor, moneyMinorToMajor } from '../../shared/money/moneyInput';
import { FormError } from '../../shared/screens/FormError';
import type { DentalDoctorService } from '../data/doctorRecords';
import { MAX_PRICE_MINOR } from '../data/doctorRequests';
import { isCommissionPercent } from '../data/doctorShares';
import { addDoctorService, changeDoctorService } from '../data/doctorData';
import { percentInput } from './doctorForm';

interface ServiceDialogProps {
  access: ClinicDataAccess;
  partyId: string;
  /** The service being edited; a new one when absent. */
  service: DentalDoctorService | null;
  displayCurrency: CurrencyCode;
  defaultPercent: number;
  onClose: () => void;
  onSaved: () => void;
}

type ServiceErrors = Partial<Record<'name' | 'price' | 'commission', MessageKey>>;

export function ServiceDialog({ access, partyId, service, displayCurrency, defaultPercent, onClose, onSaved }: ServiceDialogProps) {
  const t = useTranslate();
  const startCurrency = service && isCurrencyCode(service.currency) ? service.currency : displayCurrency;
  const [name, setName] = useState(service?.name ?? '');
  const [currency, setCurrency] = useState<CurrencyCode>(startCurrency);
  const [price, setPrice] = useState(service ? moneyMinorToMajor(service.priceMinor, startCurrency) : '');
  const [custom, setCustom] = useState(service?.commissionPercent !== null && service?.commissionPercent !== undefined);
  const [percent, setPercent] = useState(service?.commissionPercent === null || service?.commissionPercent === undefined ? '' : String(service.commissionPercent));
  const [errors, setErrors] = useState<ServiceErrors>({});
  const [failure, setFailure] = useState<MessageKey | null>(null);
  const [saving, setSaving] = useState(false);

  const save = async () => {
    const found: ServiceErrors = {};
    if (name.trim() === '') found.name = 'dental.doctor.service.nameRequired';
    const priceMinor = price.trim() === '' ? 0 : moneyMajorToMinor(price, currency);
    if (priceMinor === undefined || priceMinor < 0 || priceMinor > MAX_PRICE_MINOR) found.price = 'dental.doctor.service.priceRange';
    const commission = custom ? Number(percent) : null;
    if (custom && (percent.trim() === '' || commission === null || !isCommissionPercent(commission))) found.commission = 'dental.doctor.commissionRange';
    setErrors(found);
    if (Object.keys(found).length > 0) return;
    const body = { name: name.trim(), priceMinor: priceMinor ?? 0, currency, commissionPercent: commission };
    setSaving(true);
    setFailure(null);
    try {
      if (service) await changeDoctorService(access, partyId, service.id, body);
      else await addDoctorService(access, partyId, { ...body, active: true });
      onSaved();
    } catch (error) {
      setFailure(pendingErrorMessageKey(error) ?? failureMessageKey(error, 'dental.doctor.service.saveFailed'));
      setSaving(false);
    }
  };

  const digits = currencyFractionDigits(currency);
  return (
    <Sheet title={t(service ? 'dental.doctor.service.editTitle' : 'dental.doctor.service.addTitle')} onClose={saving ? () => undefined : onClose} testId="doctor-service-dialog">
      <form
        className="n6-dental-form"
        noValidate
        onSubmit={(event) => {
          event.preventDefault();
          void save();
        }}
      >
        <label className="n6-dental-field">
          <span>{t('dental.doctor.service.name')}</span>
          <input className={errors.name ? 'n6-input n6-dental-input-invalid' : 'n6-input'} maxLength={160} value={name} autoFocus data-testid="service-name" onChange={(event) => setName(event.target.value)} />
          {errors.name ? <span className="n6-dental-field-error">{t(errors.name)}</span> : null}
        </label>
        <div className="n6-dental-form-row">
          <label className="n6-dental-field">
            <span>{t('dental.doctor.service.price')}</span>
            <input
              className={errors.price ? 'n6-input n6-dental-input-invalid' : 'n6-input'}
              inputMode="decimal"
              dir="ltr"
              maxLength={moneyInputMaxLength(digits)}
              value={price}
              data-testid="service-price"
              onChange={(event) => setPrice(limitDentalMoneyInput(event.target.value, digits))}
            />
            {errors.price ? <span className="n6-dental-field-error">{t(errors.price)}</span> : null}
          </label>
          <label className="n6-dental-field">
            <span>{t('dental.doctor.service.currency')}</span>
            <select className="n6-input" value={currency} data-testid="service-currency" onChange={(event) => setCurrency(event.target.value as CurrencyCode)}>
              {CURRENCY_CODES.map((code) => (
                <option key={code} value={code}>
                  {code}
                </option>
              ))}
            </select>
          </label>
        </div>
        <div className="n6-dental-form-row">
          <label className="n6-dental-field">
            <span>{t('dental.doctor.service.commissionType')}</span>
            <select className="n6-input" value={custom ? 'custom' : 'default'} data-testid="service-commission-type" onChange={(event) => setCustom(event.target.value === 'custom')}>
              <option value="default">{t('dental.doctor.service.useDefault', { percent: String(defaultPercent) })}</option>
              <option value="custom">{t('dental.doctor.service.custom')}</option>
            </select>
          </label>
          {custom ? (
            <label className="n6-dental-field">
              <span>{t('dental.doctor.service.commissionValue')}</span>
              <input
                className={errors.commission ? 'n6-input n6-dental-input-invalid' : 'n6-input'}
                inputMode="decimal"
                dir="ltr"
                value={percent}
                data-testid="service-commission"
                onChange={(event) => setPercent(percentInput(event.target.value))}
              />
              {errors.commission ? (
                <span className="n6-dental-field-error" data-testid="service-commission-error">
                  {t(errors.commission)}
                </span>
              ) : null}
            </label>
          ) : null}
        </div>
        <FormError message={failure} testId="service-error" />
        <div className="n6-dental-actions">
          <button type="button" className="n6-button n6-button-secondary" onClick={onClose} disabled={saving}>
            {t('dental.doctor.cancel')}
          </button>
          <button type="submit" className="n6-button n6-button-primary" disabled={saving} data-testid="service-save">
            {saving ? t('dental.doctor.saving') : t('dental.doctor.service.save')}
          </button>
        </div>
      </form>
    </Sheet>
  );
}
