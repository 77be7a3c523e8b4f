/** The identity fields shared by the add dialog and the record's edit form. */
import { useId } from 'react';
import { useTranslate } from '../../../foundation/i18n/LocaleContext';
import { ConditionsEditor } from './ConditionsEditor';
import { ageInput, phoneInput, type PatientFormErrors, type PatientFormValues } from './patientForm';

interface FieldsProps {
  values: PatientFormValues;
  errors: PatientFormErrors;
  onChange: (values: PatientFormValues) => void;
  disabled?: boolean;
}

export function PatientFields({ values, errors, onChange, disabled = false }: FieldsProps) {
  const t = useTranslate();
  const id = useId();
  const set = <K extends keyof PatientFormValues>(key: K, value: PatientFormValues[K]) => onChange({ ...values, [key]: value });
  const invalid = (field: keyof PatientFormErrors) => (errors[field] ? 'n6-input n6-dental-input-invalid' : 'n6-input');
  const message = (field: keyof PatientFormErrors) => {
    const key = errors[field];
    return key ? (
      <span className="n6-dental-field-error" id={`${id}-${field}-error`} data-testid={`patient-${field}-error`}>
        {t(key)}
      </span>
    ) : null;
  };
  const describedBy = (field: keyof PatientFormErrors) => (errors[field] ? `${id}-${field}-error` : undefined);

  return (
    <fieldset className="n6-dental-form" disabled={disabled} style={{ border: 'none', padding: 0, margin: 0 }}>
      <label className="n6-dental-field">
        <span>{t('dental.patient.field.name')}</span>
        <input
          className={invalid('name')}
          value={values.name}
          maxLength={255}
          autoFocus
          aria-invalid={errors.name ? true : undefined}
          aria-describedby={describedBy('name')}
          data-testid="patient-name"
          onChange={(event) => set('name', event.target.value)}
        />
        {message('name')}
      </label>
      <div className="n6-dental-form-row">
        <label className="n6-dental-field">
          <span>{t('dental.patient.field.age')}</span>
          <input
            className={invalid('age')}
            inputMode="numeric"
            value={values.age}
            aria-invalid={errors.age ? true : undefined}
            aria-describedby={describedBy('age')}
            data-testid="patient-age"
            onChange={(event) => set('age', ageInput(event.target.value))}
          />
          {message('age')}
        </label>
        <label className="n6-dental-field">
          <span>{t('dental.patient.field.phone')}</span>
          <input
            className={invalid('phone')}
            type="tel"
            dir="ltr"
            value={values.phone}
            aria-invalid={errors.phone ? true : undefined}
            aria-describedby={describedBy('phone')}
            data-testid="patient-phone"
            onChange={(event) => set('phone', phoneInput(event.target.value))}
          />
          {message('phone')}
        </label>
        <label className="n6-dental-field">
          <span>{t('dental.patient.field.gender')}</span>
          <select className="n6-input" value={values.gender} data-testid="patient-gender" onChange={(event) => set('gender', event.target.value as PatientFormValues['gender'])}>
            <option value="">{t('dental.patient.gender.unspecified')}</option>
            <option value="male">{t('dental.patient.gender.male')}</option>
            <option value="female">{t('dental.patient.gender.female')}</option>
          </select>
        </label>
      </div>
      <div className="n6-dental-field">
        <span>{t('dental.patient.field.conditions')}</span>
        <ConditionsEditor conditions={values.conditions} onChange={(conditions) => set('conditions', conditions)} />
      </div>
    </fieldset>
  );
}
