/**
 * A doctor's record: the header (initials, name, status, last-sync and
 * pending-sync badges) with the edit form, information, schedule, services,
 * and — for users who may see amounts — the financial summary, payment history
 * and work history, with the payment dialog.
 */
import { ArrowLeft, ArrowRight, Pencil } from 'lucide-react';
import { useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { useLocale, useTranslate } from '../../../foundation/i18n/LocaleContext';
import type { ScreenProps } from '../../../foundation/shell/screenTable';
import { GenericSkeleton } from '../../../foundation/shell/ScreenSkeletons';
import { useClinicDataAccess } from '../../shared/data/clinicDataAccess';
import { refreshActive } from '../../shared/data/useSyncedChangeRefresh';
import { usePendingEntityIds } from '../../shared/data/usePendingEntityIds';
import { useSyncedChangeRefresh } from '../../shared/data/useSyncedChangeRefresh';
import { useClinicMoney } from '../../shared/money/useClinicMoney';
import { LastSyncBadge, OfflineNotSyncedPanel, PendingSyncBadge, ReadErrorPanel } from '../../shared/screens/ReadStates';
import { DentalDenied, dentalModuleOn } from '../../shared/screens/dentalAccess';
import type { DentalDoctorService } from '../data/doctorRecords';
import { doctorKeys } from '../data/doctorQueries';
import {
  canChangeDoctors,
  changeDoctorService,
  disableDoctorService,
  reverseDoctorPayment,
  useDoctorChangeRefresh,
  useDoctorDetail,
  useDoctorPaymentRefresh,
  useDoctorPayments,
  useSpecialtyCatalog,
} from '../data/doctorData';
import { DoctorEditForm } from './DoctorEditForm';
import { DoctorPaymentDialog } from './DoctorPaymentDialog';
import { DoctorFacts, PaymentsSection, ScheduleSection, ServicesSection, SummarySection, WorkHistorySection } from './DoctorSections';
import { initialsOf } from './doctorLabels';
import { ServiceDialog } from './ServiceDialog';
import '../../patients/screens/patients.css';
import './doctors.css';

export default function DoctorRecordScreen(props: ScreenProps) {
  const t = useTranslate();
  if (!props.can('party:read')) return <DentalDenied message={t('dental.doctors.permissionDenied')} />;
  if (!props.configurationUsable) return <GenericSkeleton />;
  if (!dentalModuleOn(props.configuration) || !props.detailId) return <DentalDenied message={t('dental.doctors.moduleDisabled')} />;
  return <DoctorRecord {...props} partyId={props.detailId} />;
}

function DoctorRecord({ partyId, can, configuration, navigate, formatNumber, selectedTenantId }: ScreenProps & { partyId: string }) {
  const t = useTranslate();
  const { locale } = useLocale();
  const access = useClinicDataAccess();
  const queryClient = useQueryClient();
  useSyncedChangeRefresh(selectedTenantId);
  const pending = usePendingEntityIds();
  const money = useClinicMoney();
  const mayReadAmounts = can('expense:read');
  const detail = useDoctorDetail(access, partyId, mayReadAmounts ? { currency: money.currency, rates: money.rates } : null);
  const payments = useDoctorPayments(access, partyId, mayReadAmounts);
  const specialties = useSpecialtyCatalog(access);
  const refreshDoctor = useDoctorChangeRefresh(access);
  const refreshPayments = useDoctorPaymentRefresh(access);
  const [editing, setEditing] = useState(false);
  const [service, setService] = useState<DentalDoctorService | 'new' | null>(null);
  const [paying, setPaying] = useState(false);
  const Back = locale === 'ar' ? ArrowRight : ArrowLeft;
  const tenant = access.tenantId ?? '';
  const reread = () => refreshActive(queryClient, [doctorKeys.detail(tenant, partyId), doctorKeys.list(tenant)]);

  const header = (
    <header className="n6-dental-header">
      <button type="button" className="n6-button n6-button-quiet" onClick={() => navigate('/doctors')} data-testid="doctor-back">
        <Back size={18} aria-hidden="true" /> {t('dental.doctor.backToList')}
      </button>
      <span className="n6-dental-header-spacer" />
      {detail.badge.show ? <LastSyncBadge syncedAt={detail.badge.syncedAt} configuration={configuration} /> : null}
    </header>
  );

  if (detail.view.kind === 'loading') return <GenericSkeleton />;
  const wrongDoctor = detail.data !== undefined && detail.data.partyId !== partyId;
  if (detail.view.kind !== 'data' || !detail.data || wrongDoctor) {
    return (
      <div className="n6-dental-page" data-testid="doctor-record">
        {header}
        {detail.view.kind === 'not-synced' ? (
          <OfflineNotSyncedPanel />
        ) : (
          <ReadErrorPanel message={detail.view.kind === 'module-disabled' ? 'dental.doctors.moduleDisabled' : 'dental.doctor.loadFailed'} onRetry={detail.retry} testId="doctor-error" />
        )}
      </div>
    );
  }
  const doctor = detail.data;
  const mayManage = can('party:manage');
  const editable = mayManage && canChangeDoctors(access);
  const summary = doctor.financialSummary;
  const provisional = !access.online || summary?.provisional === true;
  const mayPay = can('expense:finalize') && canChangeDoctors(access) && summary !== null && summary.remainingPayableMinor > 0;

  const toggleService = async (entry: DentalDoctorService) => {
    if (entry.active) await disableDoctorService(access, partyId, entry.id);
    else await changeDoctorService(access, partyId, entry.id, { active: true });
    await refreshDoctor(partyId);
  };

  const identityHead = (
    <div className="n6-patient-record-head">
      <span className="n6-patient-avatar n6-doctor-initials" aria-hidden="true">
        {initialsOf(doctor.name)}
      </span>
      <h2 data-testid="doctor-record-name">{doctor.name}</h2>
      <span className={doctor.status === 'active' ? 'n6-dental-badge n6-doctor-active' : 'n6-dental-badge'} data-testid="doctor-record-status">
        {t(`dental.doctor.status.${doctor.status}`)}
      </span>
      {pending.has(partyId) || doctor.services.some((entry) => pending.has(entry.id)) ? <PendingSyncBadge /> : null}
      <span className="n6-dental-header-spacer" />
      {mayManage && !editing ? (
        <button type="button" className="n6-button n6-button-secondary" onClick={() => setEditing(true)} data-testid="doctor-edit">
          <Pencil size={16} aria-hidden="true" /> {t('dental.doctor.edit')}
        </button>
      ) : null}
    </div>
  );

  // The edit form takes the page's width: its service rows need it.
  if (editing) {
    return (
      <div className="n6-dental-page" data-testid="doctor-record">
        {header}
        <section className="n6-patient-record" data-testid="doctor-identity">
          {identityHead}
          <DoctorEditForm
            access={access}
            doctor={doctor}
            specialties={specialties.data ?? []}
            displayCurrency={money.currency}
            onChanged={() => refreshDoctor(partyId)}
            onDone={() => setEditing(false)}
            onDeleted={() => {
              void refreshDoctor(partyId, true);
              navigate('/doctors');
            }}
          />
        </section>
      </div>
    );
  }

  return (
    <div className="n6-dental-page" data-testid="doctor-record">
      {header}
      <div className="n6-record-layout">
        <div className="n6-record-side">
          <section className="n6-patient-record" data-testid="doctor-identity">
            {identityHead}
            <DoctorFacts doctor={doctor} formatNumber={formatNumber} />
          </section>
          <ServicesSection doctor={doctor} money={money} editable={editable} formatNumber={formatNumber} onAdd={() => setService('new')} onEdit={setService} onToggle={toggleService} />
          {mayReadAmounts ? <WorkHistorySection entries={doctor.workHistory} money={money} configuration={configuration} formatNumber={formatNumber} onOpenPatient={(patient) => navigate(`/patients/${patient}`)} /> : null}
        </div>
        <div className="n6-record-side">
          {summary ? <SummarySection summary={summary} money={money} provisional={provisional} onPay={mayPay ? () => setPaying(true) : null} /> : null}
          {mayReadAmounts ? (
            <PaymentsSection
              payments={payments.data}
              money={money}
              configuration={configuration}
              mayReverse={can('expense:finalize') && canChangeDoctors(access)}
              onReverse={async (payment) => {
                await reverseDoctorPayment(access, partyId, payment.id);
                await refreshPayments(partyId);
              }}
            />
          ) : null}
          <ScheduleSection doctor={doctor} />
        </div>
      </div>
      {service ? (
        <ServiceDialog
          access={access}
          partyId={partyId}
          service={service === 'new' ? null : service}
          displayCurrency={money.currency}
          defaultPercent={doctor.defaultCommissionPercent}
          onClose={() => setService(null)}
          onSaved={() => {
            setService(null);
            void reread();
          }}
        />
      ) : null}
      {paying && summary ? (
        <DoctorPaymentDialog
          access={access}
          partyId={partyId}
          doctorName={doctor.name}
          summary={summary}
          money={money}
          onClose={() => setPaying(false)}
          onRecorded={() => {
            setPaying(false);
            void refreshPayments(partyId);
          }}
        />
      ) : null}
    </div>
  );
}
