/** "Add patient": the identity form, saved online or offline; on failure the dialog stays open with what was typed. */
import { useState } from 'react';
import { useTranslate } from '../../../foundation/i18n/LocaleContext';
import type { MessageKey } from '../../../foundation/i18n/messageKeys';
import { Sheet } from '../../../foundation/ui/Sheet';
import type { ClinicDataAccess } from '../../shared/data/clinicDataAccess';
import type { DentalPatientDetail } from '../data/patientRecords';
import { createPatient } from '../data/patientData';
import { createRequestOf, EMPTY_PATIENT_FORM, type PatientFormErrors, type PatientFormValues } from './patientForm';
import { PatientFields } from './PatientFields';
import { FormError } from '../../shared/screens/FormError';

/** A failure without an answer, or a server failure: the service cannot be reached; anything else: not saved. */
export function addPatientFailureKey(error: unknown): MessageKey {
  const status = error !== null && typeof error === 'object' && 'status' in error ? error.status : undefined;
  return typeof status === 'number' && (status === 0 || status >= 500) ? 'dental.addPatient.serverUnavailable' : 'dental.addPatient.saveFailed';
}

interface AddPatientDialogProps {
  access: ClinicDataAccess;
  prefill?: { name?: string; phone?: string };
  onClose: () => void;
  onCreated: (detail: DentalPatientDetail) => void;
}

export function AddPatientDialog({ access, prefill, onClose, onCreated }: AddPatientDialogProps) {
  const t = useTranslate();
  const [values, setValues] = useState<PatientFormValues>(() => ({
    ...EMPTY_PATIENT_FORM,
    name: prefill?.name?.trim() ?? '',
    phone: prefill?.phone?.trim() ?? '',
  }));
  const [errors, setErrors] = useState<PatientFormErrors>({});
  const [failure, setFailure] = useState<MessageKey | null>(null);
  const [saving, setSaving] = useState(false);

  const save = async () => {
    const { errors: found, request } = createRequestOf(values);
    setErrors(found);
    if (!request) return;
    setSaving(true);
    setFailure(null);
    try {
      onCreated(await createPatient(access, request));
    } catch (error) {
      setFailure(addPatientFailureKey(error));
      setSaving(false);
    }
  };

  return (
    <Sheet title={t('dental.addPatient.title')} onClose={saving ? () => undefined : onClose} testId="add-patient-dialog">
      <form
        className="n6-dental-form"
        noValidate
        onSubmit={(event) => {
          event.preventDefault();
          void save();
        }}
      >
        <PatientFields values={values} errors={errors} onChange={setValues} disabled={saving} />
        <FormError message={failure} testId="add-patient-error" />
        <div className="n6-dental-actions">
          <button type="button" className="n6-button n6-button-secondary" onClick={onClose} disabled={saving}>
            {t('dental.patient.cancel')}
          </button>
          <button type="submit" className="n6-button n6-button-primary" disabled={saving} data-testid="add-patient-save">
            {saving ? t('dental.patient.saving') : t('dental.patient.save')}
          </button>
        </div>
      </form>
    </Sheet>
  );
}
