/** One patient in the grid: avatar, name, age, phone (left to right), conditions, and "Pending sync" while a change waits. */
import { UserRound } from 'lucide-react';
import { memo } from 'react';
import { useTranslate } from '../../../foundation/i18n/LocaleContext';
import type { DentalPatientSummary } from '../data/patientRecords';
import { PendingSyncBadge } from '../../shared/screens/ReadStates';

interface PatientCardProps {
  patient: DentalPatientSummary;
  pending: boolean;
  formatNumber: (value: number) => string;
  onOpen: (partyId: string) => void;
  onPreload: () => void;
}

/** Memoised: a search re-renders only the cards whose patient or badge changed. */
export const PatientCard = memo(function PatientCard({ patient, pending, formatNumber, onOpen, onPreload }: PatientCardProps) {
  const t = useTranslate();
  const conditions = patient.conditionNames.length;
  return (
    <button type="button" className="n6-patient-card" data-testid="patient-card" data-party-id={patient.partyId} onClick={() => onOpen(patient.partyId)} onMouseEnter={onPreload} onFocus={onPreload}>
      <span className="n6-patient-avatar" aria-hidden="true">
        <UserRound size={22} strokeWidth={1.75} />
      </span>
      <span className="n6-patient-card-body">
        <span className="n6-patient-card-name" data-testid="patient-card-name">
          {patient.name}
        </span>
        <span className="n6-patient-card-meta">
          {patient.age === null ? null : <span>{t('dental.patients.years', { age: formatNumber(patient.age) })}</span>}
          <span className="n6-ltr" data-testid="patient-card-phone">
            {patient.phone || '—'}
          </span>
        </span>
        {conditions > 0 || pending ? (
          <span className="n6-patient-card-meta">
            {conditions > 0 ? (
              <span className="n6-dental-badge">
                {formatNumber(conditions)} {t('dental.patients.conditions')}
              </span>
            ) : null}
            {pending ? <PendingSyncBadge /> : null}
          </span>
        ) : null}
      </span>
    </button>
  );
});
