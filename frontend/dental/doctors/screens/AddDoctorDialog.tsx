/** "Add doctor": the doctor form without hours, saved online or offline; on failure the dialog stays open with what was typed. */
import { useState } from 'react';
import { useTranslate } from '../../../foundation/i18n/LocaleContext';
import type { MessageKey } from '../../../foundation/i18n/messageKeys';
import { Sheet } from '../../../foundation/ui/Sheet';
import type { ClinicDataAccess } from '../../shared/data/clinicDataAccess';
import { useClinicMoney } from '../../shared/money/useClinicMoney';
import { FormError } from '../../shared/screens/FormError';
import type { DentalDoctorDetail } from '../data/doctorRecords';
import { createDoctor, refusedFieldsOf, useSpecialtyCatalog } from '../data/doctorData';
import { createRequestOf, emptyDoctorForm, errorsFromRefusal, NO_ERRORS, type DoctorFormErrors, type DoctorFormValues } from './doctorForm';
import { DoctorFields } from './DoctorFields';

interface AddDoctorDialogProps {
  access: ClinicDataAccess;
  onClose: () => void;
  onCreated: (doctor: DentalDoctorDetail) => void;
}

export function AddDoctorDialog({ access, onClose, onCreated }: AddDoctorDialogProps) {
  const t = useTranslate();
  const money = useClinicMoney();
  const specialties = useSpecialtyCatalog(access);
  const [values, setValues] = useState<DoctorFormValues>(emptyDoctorForm);
  const [errors, setErrors] = useState<DoctorFormErrors>(NO_ERRORS);
  const [failure, setFailure] = useState<MessageKey | null>(null);
  const [saving, setSaving] = useState(false);

  const save = async () => {
    const { errors: found, request } = createRequestOf(values, new Date());
    setErrors(found);
    if (!request) {
      setFailure('dental.doctor.saveFailed');
      return;
    }
    setSaving(true);
    setFailure(null);
    try {
      onCreated(await createDoctor(access, request));
    } catch (error) {
      if (refusedFieldsOf(error).length > 0) setErrors(errorsFromRefusal(refusedFieldsOf(error), values));
      setFailure('dental.doctor.saveFailed');
      setSaving(false);
    }
  };

  return (
    <Sheet title={t('dental.doctors.add')} onClose={saving ? () => undefined : onClose} testId="add-doctor-dialog">
      <form
        className="n6-dental-form"
        noValidate
        onSubmit={(event) => {
          event.preventDefault();
          void save();
        }}
      >
        <DoctorFields values={values} errors={errors} onChange={setValues} specialties={specialties.data ?? []} withHours={false} displayCurrency={money.currency} disabled={saving} />
        <FormError message={failure} testId="add-doctor-error" />
        <div className="n6-dental-actions">
          <button type="button" className="n6-button n6-button-secondary" onClick={onClose} disabled={saving}>
            {t('dental.doctor.cancel')}
          </button>
          <button type="submit" className="n6-button n6-button-primary" disabled={saving || values.name.trim() === ''} data-testid="add-doctor-save">
            {saving ? t('dental.doctor.saving') : t('dental.doctor.save')}
          </button>
        </div>
      </form>
    </Sheet>
  );
}
