/**
 * The doctor form's editors, shared by the add dialog and the record's edit
 * form: identity (name, phone, age, gender), the further details added with
 * "+ Add another detail", the attendance schedule (day chips, "All", and in
 * the edit form the hours), and the service rows. Each refused field shows its
 * message under it; typed values stay.
 */
import { X } from 'lucide-react';
import { useId, type ReactNode } from 'react';
import { useLocale, useTranslate } from '../../../foundation/i18n/LocaleContext';
import type { MessageKey } from '../../../foundation/i18n/messageKeys';
import { CURRENCY_CODES, type CurrencyCode } from '../../shared/money/currencies';
import { currencyFractionDigits } from '../../shared/money/currencies';
import { limitDentalMoneyInput, moneyInputMaxLength } from '../../shared/money/moneyInput';
import { phoneInput } from '../../patients/screens/patientForm';
import { WEEKDAYS, type DentalSpecialty, type Weekday } from '../data/doctorRecords';
import {
  ageInput,
  CUSTOM_SPECIALTY,
  newServiceRow,
  OPTIONAL_FIELDS,
  percentInput,
  removeField,
  showField,
  toggleAllDays,
  toggleDay,
  type DoctorField,
  type DoctorFormErrors,
  type DoctorFormValues,
  type OptionalField,
  type ServiceRow,
} from './doctorForm';

const FIELD_LABELS: Readonly<Record<OptionalField, MessageKey>> = {
  secondaryPhone: 'dental.doctor.field.secondaryPhone',
  email: 'dental.doctor.field.email',
  specialty: 'dental.doctor.field.specialty',
  subSpecialty: 'dental.doctor.field.subSpecialty',
  nationalId: 'dental.doctor.field.nationalId',
  address: 'dental.doctor.field.address',
  status: 'dental.doctor.field.status',
  commission: 'dental.doctor.field.commission',
  notes: 'dental.doctor.field.notes',
};

interface FieldsProps {
  values: DoctorFormValues;
  errors: DoctorFormErrors;
  onChange: (values: DoctorFormValues) => void;
  specialties: readonly DentalSpecialty[];
  /** The edit form shows each enabled day's hours. */
  withHours: boolean;
  displayCurrency: CurrencyCode;
  disabled?: boolean;
}

export function DoctorFields({ values, errors, onChange, specialties, withHours, displayCurrency, disabled = false }: FieldsProps) {
  const t = useTranslate();
  const { locale } = useLocale();
  const id = useId();
  const set = <K extends keyof DoctorFormValues>(key: K, value: DoctorFormValues[K]) => onChange({ ...values, [key]: value });
  const message = (field: DoctorField) => {
    const key = errors.fields[field];
    return key ? (
      <span className="n6-dental-field-error" id={`${id}-${field}-error`} data-testid={`doctor-${field}-error`}>
        {t(key)}
      </span>
    ) : null;
  };
  const inputProps = (field: DoctorField) => ({
    className: errors.fields[field] ? 'n6-input n6-dental-input-invalid' : 'n6-input',
    'aria-invalid': errors.fields[field] ? true : undefined,
    'aria-describedby': errors.fields[field] ? `${id}-${field}-error` : undefined,
    'data-testid': `doctor-${field}`,
  });
  const hidden = OPTIONAL_FIELDS.filter((field) => !values.shown.includes(field));
  const detail = (field: OptionalField, control: ReactNode) =>
    values.shown.includes(field) ? (
      <div className="n6-doctor-detail" key={field}>
        {control}
        <button type="button" className="n6-icon-button" aria-label={t('dental.doctor.removeField')} title={t('dental.doctor.removeField')} onClick={() => onChange(removeField(values, field))} data-testid={`doctor-remove-${field}`}>
          <X size={16} aria-hidden="true" />
        </button>
      </div>
    ) : null;
  const specialtyName = (entry: DentalSpecialty) => (locale === 'ar' ? entry.nameAr : entry.nameEn);

  return (
    <fieldset className="n6-dental-form n6-doctor-fields" disabled={disabled}>
      <label className="n6-dental-field">
        <span>{t('dental.doctor.field.name')}</span>
        <input {...inputProps('name')} value={values.name} maxLength={255} autoFocus onChange={(event) => set('name', event.target.value)} />
        {message('name')}
      </label>
      <div className="n6-dental-form-row">
        <label className="n6-dental-field">
          <span>{t('dental.doctor.field.phone')}</span>
          <input {...inputProps('phone')} type="tel" dir="ltr" value={values.phone} onChange={(event) => set('phone', phoneInput(event.target.value))} />
          {message('phone')}
        </label>
        <label className="n6-dental-field">
          <span>{t('dental.doctor.field.age')}</span>
          <input {...inputProps('age')} inputMode="numeric" value={values.age} onChange={(event) => set('age', ageInput(event.target.value))} />
          {message('age')}
        </label>
        <label className="n6-dental-field">
          <span>{t('dental.doctor.field.gender')}</span>
          <select className="n6-input" value={values.gender} data-testid="doctor-gender" onChange={(event) => set('gender', event.target.value as DoctorFormValues['gender'])}>
            <option value="">—</option>
            <option value="female">{t('dental.doctor.gender.female')}</option>
            <option value="male">{t('dental.doctor.gender.male')}</option>
            <option value="unspecified">{t('dental.doctor.gender.unspecified')}</option>
          </select>
        </label>
      </div>
      {detail(
        'secondaryPhone',
        <label className="n6-dental-field">
          <span>{t('dental.doctor.field.secondaryPhone')}</span>
          <input {...inputProps('secondaryPhone')} type="tel" dir="ltr" value={values.secondaryPhone} onChange={(event) => set('secondaryPhone', phoneInput(event.target.value))} />
          {message('secondaryPhone')}
        </label>,
      )}
      {detail(
        'email',
        <label className="n6-dental-field">
          <span>{t('dental.doctor.field.email')}</span>
          <input {...inputProps('email')} type="email" dir="ltr" maxLength={320} value={values.email} onChange={(event) => set('email', event.target.value)} />
          {message('email')}
        </label>,
      )}
      {detail(
        'specialty',
        <div className="n6-dental-form-row">
          <label className="n6-dental-field">
            <span>{t('dental.doctor.field.specialty')}</span>
            <select className="n6-input" value={values.specialty} data-testid="doctor-specialty" onChange={(event) => set('specialty', event.target.value)}>
              <option value="">{t('dental.doctor.specialty.none')}</option>
              {specialties.map((entry) => (
                <option key={entry.id} value={entry.id}>
                  {specialtyName(entry)}
                </option>
              ))}
              <option value={CUSTOM_SPECIALTY}>{t('dental.doctor.specialty.custom')}</option>
            </select>
          </label>
          {values.specialty === CUSTOM_SPECIALTY ? (
            <label className="n6-dental-field">
              <span>{t('dental.doctor.field.customSpecialty')}</span>
              <input {...inputProps('customSpecialtyName')} maxLength={120} value={values.customSpecialtyName} onChange={(event) => set('customSpecialtyName', event.target.value)} />
              {message('customSpecialtyName')}
            </label>
          ) : null}
        </div>,
      )}
      {detail(
        'subSpecialty',
        <label className="n6-dental-field">
          <span>{t('dental.doctor.field.subSpecialty')}</span>
          <input className="n6-input" maxLength={120} value={values.subSpecialty} data-testid="doctor-subSpecialty" onChange={(event) => set('subSpecialty', event.target.value)} />
        </label>,
      )}
      {detail(
        'nationalId',
        <label className="n6-dental-field">
          <span>{t('dental.doctor.field.nationalId')}</span>
          <input className="n6-input" dir="ltr" maxLength={64} value={values.nationalId} data-testid="doctor-nationalId" onChange={(event) => set('nationalId', event.target.value)} />
        </label>,
      )}
      {detail(
        'address',
        <label className="n6-dental-field">
          <span>{t('dental.doctor.field.address')}</span>
          <input className="n6-input" maxLength={500} value={values.address} data-testid="doctor-address" onChange={(event) => set('address', event.target.value)} />
        </label>,
      )}
      {detail(
        'status',
        <label className="n6-dental-field">
          <span>{t('dental.doctor.field.status')}</span>
          <select className="n6-input" value={values.status} data-testid="doctor-status" onChange={(event) => set('status', event.target.value as DoctorFormValues['status'])}>
            <option value="active">{t('dental.doctor.status.active')}</option>
            <option value="inactive">{t('dental.doctor.status.inactive')}</option>
          </select>
        </label>,
      )}
      {detail(
        'commission',
        <label className="n6-dental-field">
          <span>{t('dental.doctor.field.commission')}</span>
          <input {...inputProps('commission')} inputMode="decimal" dir="ltr" value={values.commission} onChange={(event) => set('commission', percentInput(event.target.value))} />
          {message('commission')}
        </label>,
      )}
      {detail(
        'notes',
        <label className="n6-dental-field">
          <span>{t('dental.doctor.field.notes')}</span>
          <textarea className="n6-input n6-dental-textarea" maxLength={10_000} value={values.notes} data-testid="doctor-notes" onChange={(event) => set('notes', event.target.value)} />
        </label>,
      )}
      {hidden.length > 0 ? (
        <label className="n6-dental-field n6-doctor-add-detail">
          <select
            className="n6-input"
            value=""
            aria-label={t('dental.doctor.addDetail')}
            data-testid="doctor-add-detail"
            onChange={(event) => {
              if (event.target.value) onChange(showField(values, event.target.value as OptionalField));
            }}
          >
            <option value="">{t('dental.doctor.addDetail')}</option>
            {hidden.map((field) => (
              <option key={field} value={field}>
                {t(FIELD_LABELS[field])}
              </option>
            ))}
          </select>
        </label>
      ) : null}
      <ScheduleEditor values={values} errors={errors} onChange={onChange} withHours={withHours} />
      <ServiceRows values={values} errors={errors} onChange={onChange} displayCurrency={displayCurrency} />
    </fieldset>
  );
}

function ScheduleEditor({ values, errors, onChange, withHours }: Pick<FieldsProps, 'values' | 'errors' | 'onChange' | 'withHours'>) {
  const t = useTranslate();
  const allOn = WEEKDAYS.every((day) => values.schedule[day].enabled);
  const setTime = (day: Weekday, key: 'startTime' | 'endTime', time: string) => onChange({ ...values, schedule: { ...values.schedule, [day]: { ...values.schedule[day], [key]: time } } });
  return (
    <div className="n6-dental-field" data-testid="doctor-schedule">
      <span>{t('dental.doctor.schedule.title')}</span>
      <div className="n6-doctor-chips">
        {WEEKDAYS.map((day) => (
          <button key={day} type="button" className={values.schedule[day].enabled ? 'n6-doctor-chip is-on' : 'n6-doctor-chip'} aria-pressed={values.schedule[day].enabled} onClick={() => onChange(toggleDay(values, day))} data-testid={`doctor-day-${day}`}>
            {t(`dental.doctor.weekday.${day}`)}
          </button>
        ))}
        <button type="button" className={allOn ? 'n6-doctor-chip is-on' : 'n6-doctor-chip'} aria-pressed={allOn} onClick={() => onChange(toggleAllDays(values))} data-testid="doctor-day-all">
          {t('dental.doctor.schedule.all')}
        </button>
      </div>
      {withHours
        ? WEEKDAYS.filter((day) => values.schedule[day].enabled).map((day) => (
            <div key={day} className="n6-doctor-hours">
              <span className="n6-doctor-hours-day">{t(`dental.doctor.weekday.${day}`)}</span>
              <input className="n6-input" type="time" dir="ltr" aria-label={t('dental.doctor.schedule.start')} value={values.schedule[day].startTime} onChange={(event) => setTime(day, 'startTime', event.target.value)} data-testid={`doctor-start-${day}`} />
              <input className="n6-input" type="time" dir="ltr" aria-label={t('dental.doctor.schedule.end')} value={values.schedule[day].endTime} onChange={(event) => setTime(day, 'endTime', event.target.value)} data-testid={`doctor-end-${day}`} />
              {errors.days[day] ? (
                <span className="n6-dental-field-error" data-testid={`doctor-day-error-${day}`}>
                  {t(errors.days[day])}
                </span>
              ) : null}
            </div>
          ))
        : null}
    </div>
  );
}

function ServiceRows({ values, errors, onChange, displayCurrency }: Pick<FieldsProps, 'values' | 'errors' | 'onChange' | 'displayCurrency'>) {
  const t = useTranslate();
  const setRow = (key: string, change: Partial<ServiceRow>) => onChange({ ...values, services: values.services.map((row) => (row.key === key ? { ...row, ...change } : row)) });
  const defaultPercent = values.commission.trim() === '' ? '30' : values.commission;
  return (
    <div className="n6-dental-field" data-testid="doctor-services-editor">
      <span>{t('dental.doctor.services.title')}</span>
      {values.services.map((row, index) => {
        const rowErrors = errors.services[row.key] ?? {};
        const digits = currencyFractionDigits(row.currency);
        return (
          <div key={row.key} className="n6-doctor-service-row" data-testid="doctor-service-row" data-row={index}>
            <label className="n6-dental-field">
              <span>{t('dental.doctor.service.name')}</span>
              <input className="n6-input" maxLength={160} value={row.name} data-testid="doctor-service-name" onChange={(event) => setRow(row.key, { name: event.target.value })} />
            </label>
            <label className="n6-dental-field">
              <span>{t('dental.doctor.service.price')}</span>
              <input
                className={rowErrors.price ? 'n6-input n6-dental-input-invalid' : 'n6-input'}
                inputMode="decimal"
                dir="ltr"
                maxLength={moneyInputMaxLength(digits)}
                value={row.price}
                data-testid="doctor-service-price"
                onChange={(event) => setRow(row.key, { price: limitDentalMoneyInput(event.target.value, digits) })}
              />
              {rowErrors.price ? <span className="n6-dental-field-error">{t(rowErrors.price)}</span> : null}
            </label>
            <label className="n6-dental-field">
              <span>{t('dental.doctor.service.currency')}</span>
              <select className="n6-input" value={row.currency} data-testid="doctor-service-currency" onChange={(event) => setRow(row.key, { currency: event.target.value as CurrencyCode })}>
                {CURRENCY_CODES.map((code) => (
                  <option key={code} value={code}>
                    {code}
                  </option>
                ))}
              </select>
            </label>
            <label className="n6-dental-field">
              <span>{t('dental.doctor.service.commissionType')}</span>
              <select className="n6-input" value={row.commissionType} data-testid="doctor-service-commission-type" onChange={(event) => setRow(row.key, { commissionType: event.target.value as ServiceRow['commissionType'] })}>
                <option value="default">{t('dental.doctor.service.useDefault', { percent: defaultPercent })}</option>
                <option value="custom">{t('dental.doctor.service.custom')}</option>
              </select>
            </label>
            {row.commissionType === 'custom' ? (
              <label className="n6-dental-field">
                <span>{t('dental.doctor.service.commissionValue')}</span>
                <input
                  className={rowErrors.commission ? 'n6-input n6-dental-input-invalid' : 'n6-input'}
                  inputMode="decimal"
                  dir="ltr"
                  value={row.commissionValue}
                  data-testid="doctor-service-commission"
                  onChange={(event) => setRow(row.key, { commissionValue: percentInput(event.target.value) })}
                />
                {rowErrors.commission ? (
                  <span className="n6-dental-field-error" data-testid="doctor-service-commission-error">
                    {t(rowErrors.commission)}
                  </span>
                ) : null}
              </label>
            ) : null}
            <button type="button" className="n6-button n6-button-quiet n6-button-small" onClick={() => onChange({ ...values, services: values.services.filter((entry) => entry.key !== row.key) })} data-testid="doctor-service-remove">
              {t('dental.doctor.service.remove')}
            </button>
          </div>
        );
      })}
      <button type="button" className="n6-button n6-button-secondary n6-button-small n6-doctor-add-service" onClick={() => onChange({ ...values, services: [...values.services, newServiceRow(displayCurrency)] })} data-testid="doctor-add-service">
        {t('dental.doctor.services.add')}
      </button>
    </div>
  );
}
