/**
 * The record's edit form: the doctor form with hours, checked whole before the
 * first request; then the doctor's update and the service changes in order.
 * When a later request fails the doctor is read again and the form says how
 * many changes were saved. "Delete" asks first; a delete the service refuses
 * (shares, payments, a visit in progress) offers making the doctor inactive.
 */
import { Trash2 } from 'lucide-react';
import { useState } from 'react';
import { useTranslate } from '../../../foundation/i18n/LocaleContext';
import type { MessageKey } from '../../../foundation/i18n/messageKeys';
import { failureMessageKey } from '../../../foundation/query/failureText';
import { Sheet } from '../../../foundation/ui/Sheet';
import type { ClinicDataAccess } from '../../shared/data/clinicDataAccess';
import type { CurrencyCode } from '../../shared/money/currencies';
import type { DentalDoctorDetail, DentalSpecialty } from '../data/doctorRecords';
import { applyDoctorEdit, canChangeDoctors, deleteDoctor, DoctorEditIncomplete, refusedFieldsOf, updateDoctor } from '../data/doctorData';
import { editPlanOf, errorsFromRefusal, formFromDoctor, NO_ERRORS, type DoctorFormErrors, type DoctorFormValues } from './doctorForm';
import { DoctorFields } from './DoctorFields';

const DELETE_REFUSALS: Readonly<Record<string, MessageKey>> = {
  DENTAL_DOCTOR_HAS_HISTORY: 'dental.doctor.deleteHasHistory',
  DENTAL_VISIT_IN_PROGRESS: 'dental.doctor.deleteVisitInProgress',
};

interface EditFormProps {
  access: ClinicDataAccess;
  doctor: DentalDoctorDetail;
  specialties: readonly DentalSpecialty[];
  displayCurrency: CurrencyCode;
  /** Reads the doctor again and refreshes the views its change touches. */
  onChanged: () => Promise<unknown>;
  onDone: () => void;
  onDeleted: () => void;
}

type Failure = { key: MessageKey; params?: Record<string, string> } | null;

export function DoctorEditForm({ access, doctor, specialties, displayCurrency, onChanged, onDone, onDeleted }: EditFormProps) {
  const t = useTranslate();
  const [values, setValues] = useState<DoctorFormValues>(() => formFromDoctor(doctor, new Date()));
  const [errors, setErrors] = useState<DoctorFormErrors>(NO_ERRORS);
  const [failure, setFailure] = useState<Failure>(null);
  const [refusal, setRefusal] = useState<MessageKey | null>(null);
  const [busy, setBusy] = useState(false);
  const [confirmingDelete, setConfirmingDelete] = useState(false);
  const changeable = canChangeDoctors(access);

  const save = async () => {
    const { errors: found, plan } = editPlanOf(values, doctor, new Date());
    setErrors(found);
    setRefusal(null);
    if (!plan) {
      setFailure({ key: 'dental.doctor.updateFailed' });
      return;
    }
    setBusy(true);
    setFailure(null);
    try {
      await applyDoctorEdit(access, doctor.partyId, plan);
      await onChanged();
      onDone();
    } catch (error) {
      if (error instanceof DoctorEditIncomplete) {
        await onChanged();
        setFailure({ key: 'dental.doctor.partlySaved', params: { saved: String(error.saved), total: String(error.total) } });
      } else {
        if (refusedFieldsOf(error).length > 0) setErrors(errorsFromRefusal(refusedFieldsOf(error), values));
        setFailure({ key: 'dental.doctor.updateFailed' });
      }
    } finally {
      setBusy(false);
    }
  };

  const remove = async () => {
    setBusy(true);
    setFailure(null);
    try {
      await deleteDoctor(access, doctor.partyId);
      onDeleted();
    } catch (error) {
      setConfirmingDelete(false);
      const key = failureMessageKey(error, 'dental.doctor.deleteFailed', DELETE_REFUSALS);
      if (Object.values(DELETE_REFUSALS).includes(key)) setRefusal(key);
      else setFailure({ key });
      setBusy(false);
    }
  };

  const makeInactive = async () => {
    setBusy(true);
    try {
      await updateDoctor(access, doctor.partyId, { status: 'inactive' });
      await onChanged();
      onDone();
    } catch {
      setFailure({ key: 'dental.doctor.updateFailed' });
    } finally {
      setBusy(false);
    }
  };

  return (
    <form
      className="n6-dental-form"
      noValidate
      data-testid="doctor-edit-form"
      onSubmit={(event) => {
        event.preventDefault();
        void save();
      }}
    >
      <DoctorFields values={values} errors={errors} onChange={setValues} specialties={specialties} withHours displayCurrency={displayCurrency} disabled={busy} />
      {failure ? (
        <p className="n6-dental-error" role="alert" data-testid="doctor-edit-error">
          {t(failure.key, failure.params)}
        </p>
      ) : null}
      {refusal ? (
        <div className="n6-dental-error n6-doctor-refusal" role="alert" data-testid="doctor-delete-refused">
          <span>{t(refusal)}</span>
          {doctor.status === 'active' ? (
            <button type="button" className="n6-button n6-button-secondary n6-button-small" onClick={() => void makeInactive()} disabled={busy || !changeable} data-testid="doctor-make-inactive">
              {t('dental.doctor.makeInactive')}
            </button>
          ) : null}
        </div>
      ) : null}
      <div className="n6-dental-actions">
        <button type="button" className="n6-button n6-button-secondary n6-dental-danger" disabled={busy || !changeable} onClick={() => setConfirmingDelete(true)} data-testid="doctor-delete">
          <Trash2 size={16} aria-hidden="true" /> {t('dental.doctor.delete')}
        </button>
        <span className="n6-dental-header-spacer" />
        <button type="button" className="n6-button n6-button-secondary" onClick={onDone} disabled={busy}>
          {t('dental.doctor.cancel')}
        </button>
        <button type="submit" className="n6-button n6-button-primary" disabled={busy || !changeable} data-testid="doctor-save">
          {busy ? t('dental.doctor.saving') : t('dental.doctor.save')}
        </button>
      </div>
      {confirmingDelete ? (
        <Sheet title={t('dental.doctor.deleteConfirmTitle')} onClose={() => setConfirmingDelete(false)} testId="doctor-delete-confirm">
          <p>{t('dental.doctor.deleteConfirmBody', { name: doctor.name })}</p>
          <div className="n6-dental-actions">
            <button type="button" className="n6-button n6-button-secondary" onClick={() => setConfirmingDelete(false)} disabled={busy}>
              {t('dental.doctor.cancel')}
            </button>
            <button type="button" className="n6-button n6-button-primary" onClick={() => void remove()} disabled={busy} data-testid="doctor-delete-confirmed">
              {t('dental.doctor.deleteConfirm')}
            </button>
          </div>
        </Sheet>
      ) : null}
    </form>
  );
}
