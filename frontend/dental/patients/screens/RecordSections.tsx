/**
 * The record's sections fed by records of later features (visits,
 * treatments, payments, files): each reads the service or the replica and
 * shows its empty state until those records exist.
 */
import { FileText, Stethoscope, Syringe } from 'lucide-react';
import { useLocale, useTranslate } from '../../../foundation/i18n/LocaleContext';
import type { ClinicDataAccess } from '../../shared/data/clinicDataAccess';
import { ReadErrorPanel } from '../../shared/screens/ReadStates';
import { RecordEmpty, RecordSection } from '../../shared/screens/RecordSection';
import type { DentalPatientDetail } from '../data/patientRecords';
import { usePatientFiles, useVisitsInProgress } from '../data/recordData';

export function VisitInProgressBar({ access, partyId, mayManage }: { access: ClinicDataAccess; partyId: string; mayManage: boolean }) {
  const t = useTranslate();
  const visits = useVisitsInProgress(access, partyId);
  const visit = visits.data?.[0];
  if (!visit) return null;
  return (
    <div className="n6-visit-bar" role="status" data-testid="visit-in-progress">
      <Stethoscope size={18} aria-hidden="true" />
      <strong>{t('dental.visit.inProgress')}</strong>
      <span>{[visit.doctorName ? t('dental.visit.with', { doctor: visit.doctorName }) : null, visit.startTimeLocal].filter(Boolean).join(' · ')}</span>
      <span className="n6-dental-header-spacer" />
      {mayManage ? (
        <button type="button" className="n6-button n6-button-primary n6-button-small" disabled>
          {t('dental.visit.complete')}
        </button>
      ) : null}
    </div>
  );
}

export function TreatmentsSection({ patient }: { patient: DentalPatientDetail }) {
  const t = useTranslate();
  const { locale } = useLocale();
  return (
    <RecordSection title={t('dental.treatments.title')} testId="patient-treatments">
      {patient.treatments.length === 0 ? (
        <RecordEmpty title={t('dental.treatments.empty')} />
      ) : (
        <ul className="n6-record-rows">
          {patient.treatments.map((treatment, index) => {
            const record = (treatment ?? {}) as Record<string, unknown>;
            const name = locale === 'ar' ? record.treatmentNameAr : record.treatmentNameEn;
            return (
              <li key={typeof record.id === 'string' ? record.id : index} className="n6-record-row">
                <Syringe size={18} aria-hidden="true" />
                <span className="n6-record-row-main">{typeof name === 'string' ? name : ''}</span>
              </li>
            );
          })}
        </ul>
      )}
    </RecordSection>
  );
}

export function BalanceSection({ patient }: { patient: DentalPatientDetail }) {
  const t = useTranslate();
  return (
    <RecordSection title={t('dental.finance.title')} testId="patient-balance">
      {patient.financialSummary === null ? <RecordEmpty title={t('dental.finance.empty')} /> : null}
    </RecordSection>
  );
}

export function FilesSection({ access, partyId }: { access: ClinicDataAccess; partyId: string }) {
  const t = useTranslate();
  const files = usePatientFiles(access, partyId);
  const list = files.data ?? [];
  return (
    <RecordSection title={t('dental.files.title')} testId="patient-files">
      {files.view.kind === 'error' ? (
        <ReadErrorPanel message="dental.files.loadFailed" onRetry={files.retry} testId="files-error" />
      ) : list.length === 0 ? (
        files.view.kind === 'loading' ? null : <RecordEmpty title={t('dental.files.empty')} />
      ) : (
        <ul className="n6-record-rows">
          {list.map((file) => (
            <li key={file.id} className="n6-record-row">
              <FileText size={18} aria-hidden="true" />
              <span className="n6-record-row-main">{file.fileName}</span>
            </li>
          ))}
        </ul>
      )}
    </RecordSection>
  );
}
