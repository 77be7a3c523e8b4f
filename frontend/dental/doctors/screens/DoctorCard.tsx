/** One doctor in the list: an avatar by gender, the name, status, "Pending sync" while a change waits, the specialty (or "—"), the phone when there is one and the default commission. */
import { Stethoscope, UserRound } from 'lucide-react';
import { memo } from 'react';
import { useLocale, useTranslate } from '../../../foundation/i18n/LocaleContext';
import type { DentalDoctorSummary } from '../data/doctorRecords';
import { PendingSyncBadge } from '../../shared/screens/ReadStates';
import { specialtyLabel } from './doctorLabels';

interface DoctorCardProps {
  doctor: DentalDoctorSummary;
  pending: boolean;
  formatNumber: (value: number) => string;
  onOpen: (partyId: string) => void;
  onPreload: () => void;
}

export const DoctorCard = memo(function DoctorCard({ doctor, pending, formatNumber, onOpen, onPreload }: DoctorCardProps) {
  const t = useTranslate();
  const { locale } = useLocale();
  const Avatar = doctor.gender === 'female' || doctor.gender === 'male' ? UserRound : Stethoscope;
  return (
    <button type="button" className="n6-patient-card" data-testid="doctor-card" data-party-id={doctor.partyId} onClick={() => onOpen(doctor.partyId)} onMouseEnter={onPreload} onFocus={onPreload}>
      <span className={`n6-patient-avatar n6-doctor-avatar-${doctor.gender ?? 'unspecified'}`} aria-hidden="true">
        <Avatar size={22} strokeWidth={1.75} />
      </span>
      <span className="n6-patient-card-body">
        <span className="n6-patient-card-name" data-testid="doctor-card-name">
          {doctor.name}
        </span>
        <span className="n6-patient-card-meta">
          <span className={doctor.status === 'active' ? 'n6-dental-badge n6-doctor-active' : 'n6-dental-badge'} data-testid="doctor-card-status">
            {t(`dental.doctor.status.${doctor.status}`)}
          </span>
          {pending ? <PendingSyncBadge /> : null}
        </span>
        <span className="n6-patient-card-meta">
          <span>{specialtyLabel(doctor, locale) ?? '—'}</span>
          {doctor.phone ? (
            <span className="n6-ltr" data-testid="doctor-card-phone">
              {doctor.phone}
            </span>
          ) : null}
          <span data-testid="doctor-card-commission">{t('dental.doctor.percent', { percent: formatNumber(doctor.defaultCommissionPercent) })}</span>
        </span>
      </span>
    </button>
  );
});
