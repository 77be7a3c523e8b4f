/** The doctor record's sections: information, schedule, services, financial summary, payment history and work history. */
import { useState } from 'react';
import { formatDate, formattingPreferences } from '../../../foundation/i18n/formatting';
import { useLocale, useTranslate } from '../../../foundation/i18n/LocaleContext';
import type { MessageKey } from '../../../foundation/i18n/messageKeys';
import { Sheet } from '../../../foundation/ui/Sheet';
import { ConvertedAmountMark } from '../../shared/money/ConvertedAmountMark';
import type { ClinicMoney } from '../../shared/money/clinicMoney';
import { FormError } from '../../shared/screens/FormError';
import { RecordEmpty, RecordSection } from '../../shared/screens/RecordSection';
import { ageFromDateOfBirth, WEEKDAYS, type DentalDoctorDetail, type DentalDoctorFinancialSummary, type DentalDoctorPayment, type DentalDoctorService, type DentalDoctorWorkHistoryEntry } from '../data/doctorRecords';
import { resolveDoctorServiceCommissionPercent } from '../data/doctorShares';
import { hoursRange, specialtyLabel } from './doctorLabels';

export function DoctorFacts({ doctor, formatNumber }: { doctor: DentalDoctorDetail; formatNumber: (value: number) => string }) {
  const t = useTranslate();
  const { locale } = useLocale();
  const age = ageFromDateOfBirth(doctor.dateOfBirth, new Date());
  const facts: [MessageKey, string | null, boolean?][] = [
    ['dental.doctor.field.phone', doctor.phone, true],
    ['dental.doctor.field.secondaryPhone', doctor.secondaryPhone, true],
    ['dental.doctor.field.email', doctor.email, true],
    ['dental.doctor.field.specialty', specialtyLabel(doctor, locale)],
    ['dental.doctor.field.subSpecialty', doctor.subSpecialty],
    ['dental.doctor.field.nationalId', doctor.nationalId, true],
    ['dental.doctor.field.gender', doctor.gender ? t(`dental.doctor.gender.${doctor.gender}`) : null],
    ['dental.doctor.field.age', age === null ? null : t('dental.doctor.years', { age: formatNumber(age) })],
    ['dental.doctor.field.address', doctor.address],
    ['dental.doctor.field.notes', doctor.notes === '' ? null : doctor.notes],
  ];
  return (
    <dl className="n6-patient-facts" data-testid="doctor-facts">
      {facts
        .filter(([, value]) => value !== null && value !== '')
        .map(([label, value, ltr]) => (
          <div key={label}>
            <dt>{t(label)}</dt>
            <dd className={ltr ? 'n6-ltr' : undefined}>{value}</dd>
          </div>
        ))}
    </dl>
  );
}

export function ScheduleSection({ doctor }: { doctor: DentalDoctorDetail }) {
  const t = useTranslate();
  const { locale } = useLocale();
  return (
    <RecordSection title={t('dental.doctor.schedule.title')} testId="doctor-schedule-section">
      <ul className="n6-record-rows">
        {WEEKDAYS.map((day) => {
          const entry = doctor.schedule.find((candidate) => candidate.weekday === day);
          const working = entry?.enabled === true && entry.startTime !== null && entry.endTime !== null;
          return (
            <li key={day} className="n6-record-row" data-testid={`doctor-schedule-${day}`}>
              <span className="n6-record-row-main">{t(`dental.doctor.weekday.${day}`)}</span>
              <span className={working ? undefined : 'n6-doctor-off'}>{working ? hoursRange(entry.startTime as string, entry.endTime as string, locale) : t('dental.doctor.schedule.off')}</span>
            </li>
          );
        })}
      </ul>
    </RecordSection>
  );
}

interface ServicesProps {
  doctor: DentalDoctorDetail;
  money: ClinicMoney;
  editable: boolean;
  formatNumber: (value: number) => string;
  onAdd: () => void;
  onEdit: (service: DentalDoctorService) => void;
  onToggle: (service: DentalDoctorService) => Promise<void>;
}

export function ServicesSection({ doctor, money, editable, formatNumber, onAdd, onEdit, onToggle }: ServicesProps) {
  const t = useTranslate();
  const [failure, setFailure] = useState<MessageKey | null>(null);
  const toggle = (service: DentalDoctorService) => {
    setFailure(null);
    onToggle(service).catch(() => setFailure('dental.doctor.service.saveFailed'));
  };
  return (
    <RecordSection
      title={`${t('dental.doctor.services.title')} (${formatNumber(doctor.services.length)})`}
      testId="doctor-services-section"
      actions={
        editable ? (
          <button type="button" className="n6-button n6-button-secondary n6-button-small" onClick={onAdd} data-testid="doctor-service-add">
            {t('dental.doctor.service.addTitle')}
          </button>
        ) : null
      }
    >
      {doctor.services.length === 0 ? (
        <RecordEmpty title={t('dental.doctor.services.empty')} />
      ) : (
        <ul className="n6-record-rows">
          {doctor.services.map((service) => (
            <li
              key={service.id}
              className={service.active ? 'n6-record-row' : 'n6-record-row n6-doctor-service-off'}
              data-testid="doctor-service"
              data-service-id={service.id}
              data-active={service.active}
              data-share={resolveDoctorServiceCommissionPercent(doctor.defaultCommissionPercent, service.commissionPercent)}
            >
              <span className="n6-record-row-main">
                <span className="n6-record-row-when">{service.name}</span>
                <span className="n6-record-row-detail">
                  {money.format(service.priceMinor, service.currency)} · {t('dental.doctor.service.share', { percent: formatNumber(resolveDoctorServiceCommissionPercent(doctor.defaultCommissionPercent, service.commissionPercent)) })}
                  {service.active ? null : ` · ${t('dental.doctor.service.disabled')}`}
                </span>
              </span>
              {editable ? (
                <>
                  <button type="button" className="n6-button n6-button-quiet n6-button-small" onClick={() => onEdit(service)} data-testid="doctor-service-edit">
                    {t('dental.doctor.service.edit')}
                  </button>
                  <button type="button" className="n6-button n6-button-quiet n6-button-small" onClick={() => toggle(service)} data-testid="doctor-service-toggle">
                    {t(service.active ? 'dental.doctor.service.disable' : 'dental.doctor.service.enable')}
                  </button>
                </>
              ) : null}
            </li>
          ))}
        </ul>
      )}
      <FormError message={failure} testId="doctor-service-toggle-error" />
    </RecordSection>
  );
}

interface SummaryProps {
  summary: DentalDoctorFinancialSummary;
  money: ClinicMoney;
  provisional: boolean;
  /** Opens the payment dialog; absent when no payment can be recorded. */
  onPay: (() => void) | null;
}

export function SummarySection({ summary, money, provisional, onPay }: SummaryProps) {
  const t = useTranslate();
  const converted = summary.includesConvertedAmounts === true;
  const amount = (value: number, testId: string) => (
    <dd data-testid={testId}>
      <ConvertedAmountMark converted={converted} />
      {money.format(value, summary.currency)}
      {summary.partialTotal ? <span className="n6-doctor-partial" title={t('dental.doctor.summary.partial')} aria-label={t('dental.doctor.summary.partial')}>{' *'}</span> : null}
    </dd>
  );
  const empty = summary.totalTreatmentValueMinor === 0 && summary.doctorEarnedMinor === 0 && summary.paidToDoctorMinor === 0 && summary.remainingPayableMinor === 0;
  return (
    <RecordSection title={t('dental.doctor.summary.title')} testId="doctor-summary">
      <dl className="n6-patient-facts n6-doctor-summary">
        <div>
          <dt>{t('dental.doctor.summary.totalValue')}</dt>
          {amount(summary.totalTreatmentValueMinor, 'doctor-summary-value')}
        </div>
        <div>
          <dt>{t('dental.doctor.summary.earned')}</dt>
          {amount(summary.doctorEarnedMinor, 'doctor-summary-earned')}
        </div>
        <div>
          <dt>{t('dental.doctor.summary.paid')}</dt>
          {amount(summary.paidToDoctorMinor, 'doctor-summary-paid')}
        </div>
        <div>
          <dt>{t('dental.doctor.summary.remaining')}</dt>
          {onPay ? (
            <dd>
              <button type="button" className="n6-button n6-button-secondary n6-button-small" onClick={onPay} data-testid="doctor-summary-remaining">
                <ConvertedAmountMark converted={converted} />
                {money.format(summary.remainingPayableMinor, summary.currency)}
              </button>
            </dd>
          ) : (
            amount(summary.remainingPayableMinor, 'doctor-summary-remaining')
          )}
        </div>
      </dl>
      {empty ? <p className="n6-doctor-note">{t('dental.doctor.summary.empty')}</p> : null}
      {summary.partialTotal ? (
        <p className="n6-doctor-note" data-testid="doctor-summary-partial">
          {'* '}
          {t('dental.doctor.summary.partial')}
        </p>
      ) : null}
      {provisional ? (
        <p className="n6-dental-badge n6-dental-badge-warning" data-testid="doctor-summary-provisional">
          {t('dental.offline.provisionalBalance')}
        </p>
      ) : null}
    </RecordSection>
  );
}

interface PaymentsProps {
  payments: readonly DentalDoctorPayment[] | undefined;
  money: ClinicMoney;
  configuration: Readonly<Record<string, unknown>>;
  mayReverse: boolean;
  onReverse: (payment: DentalDoctorPayment) => Promise<void>;
}

export function PaymentsSection({ payments, money, configuration, mayReverse, onReverse }: PaymentsProps) {
  const t = useTranslate();
  const { locale } = useLocale();
  const [confirming, setConfirming] = useState<DentalDoctorPayment | null>(null);
  const [failure, setFailure] = useState<MessageKey | null>(null);
  const [busy, setBusy] = useState(false);
  const reverse = async (payment: DentalDoctorPayment) => {
    setBusy(true);
    setFailure(null);
    try {
      await onReverse(payment);
      setConfirming(null);
    } catch {
      setFailure('dental.doctor.payments.reverseFailed');
      setConfirming(null);
    } finally {
      setBusy(false);
    }
  };
  return (
    <RecordSection title={t('dental.doctor.payments.title')} testId="doctor-payments">
      {!payments || payments.length === 0 ? (
        <RecordEmpty title={t('dental.doctor.payments.empty')} />
      ) : (
        <ul className="n6-record-rows">
          {payments.map((payment) => (
            <li key={payment.id} className="n6-record-row" data-testid="doctor-payment" data-reversed={payment.reversedAt !== null}>
              <span className="n6-record-row-main">
                {money.format(payment.amountMinor, payment.currency)} · {formatDate(payment.paidAt, formattingPreferences(locale, configuration))}
                {payment.reversedAt ? ` · ${t('dental.doctor.payments.reversed')}` : ''}
              </span>
              {mayReverse && payment.reversedAt === null ? (
                <button type="button" className="n6-button n6-button-quiet n6-button-small" onClick={() => setConfirming(payment)} data-testid="doctor-payment-reverse">
                  {t('dental.doctor.payments.reverse')}
                </button>
              ) : null}
            </li>
          ))}
        </ul>
      )}
      <FormError message={failure} testId="doctor-payment-reverse-error" />
      {confirming ? (
        <Sheet title={t('dental.doctor.payments.reverseConfirm')} onClose={() => setConfirming(null)} testId="doctor-payment-reverse-confirm">
          <p>{money.format(confirming.amountMinor, confirming.currency)}</p>
          <div className="n6-dental-actions">
            <button type="button" className="n6-button n6-button-secondary" onClick={() => setConfirming(null)} disabled={busy}>
              {t('dental.doctor.cancel')}
            </button>
            <button type="button" className="n6-button n6-button-primary" onClick={() => void reverse(confirming)} disabled={busy} data-testid="doctor-payment-reverse-confirmed">
              {t('dental.doctor.payments.reverse')}
            </button>
          </div>
        </Sheet>
      ) : null}
    </RecordSection>
  );
}

/** Work entries shown at a time: a doctor may have thousands. */
const WORK_PAGE = 50;

export function WorkHistorySection({ entries, money, configuration, formatNumber, onOpenPatient }: {
  entries: readonly DentalDoctorWorkHistoryEntry[];
  money: ClinicMoney;
  configuration: Readonly<Record<string, unknown>>;
  formatNumber: (value: number) => string;
  onOpenPatient: (partyId: string) => void;
}) {
  const t = useTranslate();
  const { locale } = useLocale();
  const [shown, setShown] = useState(WORK_PAGE);
  return (
    <RecordSection title={t('dental.doctor.work.title')} testId="doctor-work-history">
      {entries.length === 0 ? (
        <RecordEmpty title={t('dental.doctor.work.empty')} />
      ) : (
        <ul className="n6-record-rows">
          {entries.slice(0, shown).map((entry, index) => {
            const name = entry.serviceName ?? (locale === 'ar' ? entry.treatmentNameAr : entry.treatmentNameEn) ?? entry.treatmentNameEn ?? '—';
            const basis = entry.commissionBasis === 'net_after_material_cost' ? t('dental.doctor.work.basis.net') : t('dental.doctor.work.basis.gross');
            const patient = [entry.patientName, entry.toothIds.length > 0 ? entry.toothIds.join(', ') : null].filter(Boolean).join(' · ');
            const body = (
              <>
                <span className="n6-record-row-when">{name}</span>
                <span className="n6-record-row-detail">
                  {patient} · {entry.createdAt ? formatDate(entry.createdAt, formattingPreferences(locale, configuration)) : '—'}
                </span>
                <span className="n6-record-row-detail">
                  {money.format(entry.treatmentPriceMinor, entry.currency)} · {basis} {entry.effectiveCommissionPercent === null ? '' : t('dental.doctor.percent', { percent: formatNumber(entry.effectiveCommissionPercent) })}
                  {entry.totalMaterialCostMinor > 0 ? ` · ${t('dental.doctor.work.materials', { amount: money.format(entry.totalMaterialCostMinor, entry.currency) })}` : ''}
                  {' · '}
                  {t('dental.doctor.work.earned', { amount: money.format(entry.doctorEarnedMinor, entry.currency) })}
                </span>
              </>
            );
            return (
              <li key={`${entry.treatmentId}-${index}`} className="n6-record-row" data-testid="doctor-work-entry">
                {entry.patientPartyId ? (
                  <button type="button" className="n6-record-row-main n6-doctor-work-link" onClick={() => onOpenPatient(entry.patientPartyId as string)}>
                    {body}
                  </button>
                ) : (
                  <span className="n6-record-row-main">{body}</span>
                )}
              </li>
            );
          })}
        </ul>
      )}
      {entries.length > shown ? (
        <button type="button" className="n6-button n6-button-quiet n6-button-small" onClick={() => setShown(shown + WORK_PAGE)} data-testid="doctor-work-more">
          {t('dental.doctor.work.more', { count: formatNumber(entries.length - shown) })}
        </button>
      ) : null}
    </RecordSection>
  );
}
