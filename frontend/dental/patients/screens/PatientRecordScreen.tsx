/**
 * A patient's record: the identity card with its edit form and deletion.
 * The record's clinical sections (chart, timeline, treatments, payments,
 * files) join this screen as their features arrive.
 */
import { ArrowLeft, ArrowRight, Pencil, Trash2 } from 'lucide-react';
import { useState } from 'react';
import { errorCode } from '../../../foundation/contract/errorCodeContract';
import { useLocale, useTranslate } from '../../../foundation/i18n/LocaleContext';
import type { MessageKey } from '../../../foundation/i18n/messageKeys';
import { failureMessageKey } from '../../../foundation/query/failureText';
import type { ScreenProps } from '../../../foundation/shell/screenTable';
import { GenericSkeleton } from '../../../foundation/shell/ScreenSkeletons';
import { Sheet } from '../../../foundation/ui/Sheet';
import { useClinicDataAccess, type ClinicDataAccess } from '../../shared/data/clinicDataAccess';
import type { DentalPatientDetail } from '../data/patientRecords';
import { usePendingEntityIds } from '../../shared/data/usePendingEntityIds';
import { useSyncedChangeRefresh } from '../../shared/data/useSyncedChangeRefresh';
import { LastSyncBadge, OfflineNotSyncedPanel, PendingSyncBadge, ReadErrorPanel } from '../../shared/screens/ReadStates';
import { ChartSection } from '../../toothNotes/screens/ChartSection';
import { DescriptionEditor } from './DescriptionEditor';
import { TimelineSection } from '../../timeline/screens/TimelineSection';
import { BalanceSection, FilesSection, TreatmentsSection, VisitInProgressBar } from './RecordSections';
import { canChangePatients, deletePatient, updatePatient, usePatientChangeRefresh, usePatientDetail } from '../data/patientData';
import { DentalDenied, dentalModuleOn } from '../../shared/screens/dentalAccess';
import { formFromDetail, updateRequestOf, type PatientFormErrors, type PatientFormValues } from './patientForm';
import { PatientFields } from './PatientFields';
import './patients.css';
import { FormError } from '../../shared/screens/FormError';

export default function PatientRecordScreen(props: ScreenProps) {
  const t = useTranslate();
  if (!props.can('party:read')) return <DentalDenied message={t('dental.patients.permissionDenied')} />;
  if (!props.configurationUsable) return <GenericSkeleton />;
  if (!dentalModuleOn(props.configuration) || !props.detailId) return <DentalDenied message={t('dental.patients.moduleDisabled')} />;
  return <PatientRecord {...props} partyId={props.detailId} />;
}

const DELETE_FAILURES: Readonly<Record<string, MessageKey>> = {
  [errorCode('DENTAL_VISIT_IN_PROGRESS')]: 'dental.patient.deleteVisitInProgress',
  [errorCode('PATIENT_HAS_HISTORY')]: 'dental.patient.deleteHasHistory',
};

function PatientRecord({ partyId, can, configuration, navigate, formatNumber, selectedTenantId }: ScreenProps & { partyId: string }) {
  const t = useTranslate();
  const { locale } = useLocale();
  const access = useClinicDataAccess();
  useSyncedChangeRefresh(selectedTenantId);
  const pending = usePendingEntityIds();
  const detail = usePatientDetail(access, partyId);
  const [editing, setEditing] = useState(false);
  const refreshAfterChange = usePatientChangeRefresh(access);
  const Back = locale === 'ar' ? ArrowRight : ArrowLeft;

  const header = (
    <header className="n6-dental-header">
      <button type="button" className="n6-button n6-button-quiet" onClick={() => navigate('/patients')} data-testid="patient-back">
        <Back size={18} aria-hidden="true" /> {t('dental.patient.backToList')}
      </button>
      <span className="n6-dental-header-spacer" />
      {detail.badge.show ? <LastSyncBadge syncedAt={detail.badge.syncedAt} configuration={configuration} /> : null}
    </header>
  );

  if (detail.view.kind === 'loading') return <GenericSkeleton />;
  // An answer about another patient is not this record.
  const wrongPatient = detail.data !== undefined && detail.data.partyId !== partyId;
  if (detail.view.kind === 'not-synced' || detail.view.kind === 'module-disabled' || detail.view.kind === 'error' || !detail.data || wrongPatient) {
    return (
      <div className="n6-dental-page" data-testid="patient-record">
        {header}
        {detail.view.kind === 'not-synced' ? (
          <OfflineNotSyncedPanel />
        ) : (
          <ReadErrorPanel message={detail.view.kind === 'module-disabled' ? 'dental.patients.moduleDisabled' : 'dental.patient.loadFailed'} onRetry={detail.retry} testId="patient-error" />
        )}
      </div>
    );
  }
  const patient = detail.data;
  const mayManage = can('party:manage');
  const editable = mayManage && canChangePatients(access);
  return (
    <div className="n6-dental-page" data-testid="patient-record">
      {header}
      <VisitInProgressBar access={access} partyId={partyId} mayManage={mayManage} />
      <div className="n6-record-layout">
      <div className="n6-record-side">
      <ChartSection access={access} partyId={partyId} treatedToothIds={patient.treatedToothIds} editable={editable} />
      <TimelineSection access={access} partyId={partyId} configuration={configuration} />
      <TreatmentsSection patient={patient} />
      </div>
      <div className="n6-record-side">
      <section className="n6-patient-record" data-testid="patient-identity">
        <div className="n6-patient-record-head">
          <h2 data-testid="patient-record-name">{patient.name}</h2>
          {pending.has(partyId) ? <PendingSyncBadge /> : null}
          <span className="n6-dental-header-spacer" />
          {mayManage && !editing ? (
            <button type="button" className="n6-button n6-button-secondary" onClick={() => setEditing(true)} data-testid="patient-edit">
              <Pencil size={16} aria-hidden="true" /> {t('dental.patient.edit')}
            </button>
          ) : null}
        </div>
        {editing ? (
          <PatientEditForm access={access} patient={patient} onDone={() => setEditing(false)} onDeleted={() => navigate('/patients')} />
        ) : (
          <PatientFacts patient={patient} formatNumber={formatNumber} />
        )}
      </section>
      <DescriptionEditor
        description={patient.description}
        editable={mayManage && (canChangePatients(access) || access.olderQueue !== null)}
        onSave={async (description) => {
          // Only the text: the age and conditions are the identity form's, and may have changed elsewhere.
          const updated = await updatePatient(access, partyId, { description });
          await refreshAfterChange(partyId, updated);
        }}
      />
      <BalanceSection patient={patient} />
      <FilesSection access={access} partyId={partyId} />
      </div>
      </div>
    </div>
  );
}

function PatientFacts({ patient, formatNumber }: { patient: DentalPatientDetail; formatNumber: (value: number) => string }) {
  const t = useTranslate();
  const gender = patient.gender === 'male' || patient.gender === 'female' ? t(`dental.patient.gender.${patient.gender}`) : t('dental.patient.gender.unspecified');
  return (
    <dl className="n6-patient-facts">
      <div>
        <dt>{t('dental.patient.field.age')}</dt>
        <dd data-testid="patient-record-age">{patient.age === null ? '—' : t('dental.patients.years', { age: formatNumber(patient.age) })}</dd>
      </div>
      <div>
        <dt>{t('dental.patient.field.phone')}</dt>
        <dd className="n6-ltr" data-testid="patient-record-phone">
          {patient.phone || '—'}
        </dd>
      </div>
      <div>
        <dt>{t('dental.patient.field.gender')}</dt>
        <dd>{gender}</dd>
      </div>
      <div>
        <dt>{t('dental.patient.field.conditions')}</dt>
        <dd className="n6-dental-tags">
          {patient.conditionNames.length === 0
            ? t('dental.patient.noConditions')
            : patient.conditionNames.map((name) => (
                <span key={name} className="n6-dental-tag">
                  {name}
                </span>
              ))}
        </dd>
      </div>
    </dl>
  );
}

interface EditFormProps {
  access: ClinicDataAccess;
  patient: DentalPatientDetail;
  onDone: () => void;
  onDeleted: () => void;
}

function PatientEditForm({ access, patient, onDone, onDeleted }: EditFormProps) {
  const t = useTranslate();
  const refreshAfterChange = usePatientChangeRefresh(access);
  const [values, setValues] = useState<PatientFormValues>(() => formFromDetail(patient));
  const [errors, setErrors] = useState<PatientFormErrors>({});
  const [failure, setFailure] = useState<MessageKey | null>(null);
  const [busy, setBusy] = useState(false);
  const [confirmingDelete, setConfirmingDelete] = useState(false);
  const changeable = canChangePatients(access) || access.olderQueue !== null;

  const save = async () => {
    const { errors: found, request } = updateRequestOf(values, patient);
    setErrors(found);
    if (!request) return;
    setBusy(true);
    setFailure(null);
    try {
      const updated = await updatePatient(access, patient.partyId, request);
      await refreshAfterChange(patient.partyId, updated);
      onDone();
    } catch {
      setFailure('dental.patient.saveFailed');
    } finally {
      setBusy(false);
    }
  };

  const remove = async () => {
    setBusy(true);
    setFailure(null);
    try {
      await deletePatient(access, patient.partyId);
      void refreshAfterChange(patient.partyId, null, true);
      onDeleted();
    } catch (error) {
      setConfirmingDelete(false);
      setFailure(failureMessageKey(error, 'dental.patient.deleteFailed', DELETE_FAILURES));
      setBusy(false);
    }
  };

  return (
    <form
      className="n6-dental-form"
      noValidate
      data-testid="patient-edit-form"
      onSubmit={(event) => {
        event.preventDefault();
        void save();
      }}
    >
      <PatientFields values={values} errors={errors} onChange={setValues} disabled={busy} />
      <FormError message={failure} testId="patient-edit-error" />
      <div className="n6-dental-actions">
        <button
          type="button"
          className="n6-button n6-button-secondary n6-dental-danger"
          disabled={busy || !canChangePatients(access)}
          onClick={() => setConfirmingDelete(true)}
          data-testid="patient-delete"
        >
          <Trash2 size={16} aria-hidden="true" /> {t('dental.patient.delete')}
        </button>
        <span className="n6-dental-header-spacer" />
        <button type="button" className="n6-button n6-button-secondary" onClick={onDone} disabled={busy}>
          {t('dental.patient.cancel')}
        </button>
        <button type="submit" className="n6-button n6-button-primary" disabled={busy || !changeable} data-testid="patient-save">
          {busy ? t('dental.patient.saving') : t('dental.patient.save')}
        </button>
      </div>
      {confirmingDelete ? (
        <Sheet title={t('dental.patient.deleteConfirmTitle')} onClose={() => setConfirmingDelete(false)} testId="patient-delete-confirm">
          <p>{t('dental.patient.deleteConfirmBody', { name: patient.name })}</p>
          <div className="n6-dental-actions">
            <button type="button" className="n6-button n6-button-secondary" onClick={() => setConfirmingDelete(false)} disabled={busy}>
              {t('dental.patient.cancel')}
            </button>
            <button type="button" className="n6-button n6-button-primary" onClick={() => void remove()} disabled={busy} data-testid="patient-delete-confirmed">
              {t('dental.patient.deleteConfirm')}
            </button>
          </div>
        </Sheet>
      ) : null}
    </form>
  );
}
