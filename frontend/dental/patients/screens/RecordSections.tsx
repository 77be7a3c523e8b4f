/**
 * The record's sections fed by records of later features (appointments,
 * visits, treatments, payments, files): each reads the service or the replica
 * and shows its empty state until those records exist.
 */
import { CalendarClock, FileText, Stethoscope, Syringe } from 'lucide-react';
import type { ReactNode } from 'react';
import { useLocale, useTranslate } from '../../../foundation/i18n/LocaleContext';
import type { MessageKey } from '../../../foundation/i18n/messageKeys';
import type { ClinicDataAccess } from '../../shared/data/clinicDataAccess';
import type { DentalPatientDetail } from '../data/patientRecords';
import type { TimelineItem } from '../../timeline/data/timelineRecords';
import { isCurrencyCode, type CurrencyCode } from '../../shared/money/currencies';
import { formatMoneyMinor } from '../../shared/money/moneyFormat';
import { ReadErrorPanel } from '../../shared/screens/ReadStates';
import { usePatientFiles, usePatientTimeline, useVisitsInProgress } from '../data/recordData';

function Section({ title, testId, actions, children }: { title: string; testId: string; actions?: ReactNode; children: ReactNode }) {
  return (
    <section className="n6-patient-record" data-testid={testId}>
      <div className="n6-patient-record-head">
        <h2>{title}</h2>
        <span className="n6-dental-header-spacer" />
        {actions}
      </div>
      {children}
    </section>
  );
}

function Empty({ title, body }: { title: string; body?: string }) {
  return (
    <div className="n6-record-empty">
      <p className="n6-record-empty-title">{title}</p>
      {body ? <p>{body}</p> : null}
    </div>
  );
}

/** "12 March 2026" / "١٢ مارس ٢٠٢٦": a clinic date is a calendar day, shown as that day whatever the device's zone. */
export function longClinicDate(clinicDate: string, locale: 'ar' | 'en'): string {
  const [year, month, day] = clinicDate.split('-').map(Number) as [number, number, number];
  return new Intl.DateTimeFormat(locale === 'ar' ? 'ar-EG' : 'en-GB', { day: 'numeric', month: 'long', year: 'numeric', timeZone: 'UTC' }).format(new Date(Date.UTC(year, month - 1, day)));
}

function clinicCurrency(configuration: Readonly<Record<string, unknown>>): CurrencyCode {
  const value = configuration['currency.default'];
  return isCurrencyCode(value) ? value : 'ILS';
}

function statusKey(kind: 'appointment' | 'visit', status: string): MessageKey | null {
  const known = kind === 'appointment' ? ['scheduled', 'confirmed', 'arrived', 'completed', 'cancelled', 'no_show'] : ['in_progress', 'completed', 'voided'];
  return known.includes(status) ? (`dental.${kind}.status.${status}` as MessageKey) : null;
}

function TimelineRow({ item, currency }: { item: TimelineItem; currency: CurrencyCode }) {
  const t = useTranslate();
  const { locale } = useLocale();
  const time = item.kind === 'treatment' ? item.timeLocal : item.startTimeLocal;
  const status = item.kind === 'treatment' ? null : statusKey(item.kind, item.status);
  let detail: string;
  let Icon = CalendarClock;
  if (item.kind === 'appointment') {
    detail = [item.doctorName, item.appointmentType, item.isFollowUp ? t('dental.timeline.followUp') : null].filter(Boolean).join(' · ');
  } else if (item.kind === 'visit') {
    Icon = Stethoscope;
    detail = [item.doctorName, t('dental.visits.treatments', { count: item.treatmentCount })].filter(Boolean).join(' · ');
  } else {
    Icon = Syringe;
    const name = locale === 'ar' ? item.treatmentNameAr : item.treatmentNameEn;
    const price = item.treatmentPriceMinor === null ? null : formatMoneyMinor(item.treatmentPriceMinor, { locale, currency: isCurrencyCode(item.currency) ? item.currency : currency });
    detail = [name, price].filter(Boolean).join(' · ');
  }
  return (
    <li className="n6-record-row" data-testid={`timeline-${item.kind}`}>
      <Icon size={18} aria-hidden="true" />
      <span className="n6-record-row-main">
        <span className="n6-record-row-when">
          {longClinicDate(item.clinicDate, locale)} · <span dir="ltr">{time}</span>
        </span>
        <span className="n6-record-row-detail">{detail}</span>
      </span>
      {status ? <span className="n6-dental-badge">{t(status)}</span> : null}
    </li>
  );
}

export function TimelineSection({ access, partyId, configuration }: { access: ClinicDataAccess; partyId: string; configuration: Readonly<Record<string, unknown>> }) {
  const t = useTranslate();
  const timeline = usePatientTimeline(access, partyId, configuration);
  const actions = (
    <span className="n6-dental-tags">
      <button type="button" className="n6-button n6-button-secondary n6-button-small" disabled>
        {t('dental.timeline.addAppointment')}
      </button>
      <button type="button" className="n6-button n6-button-secondary n6-button-small" disabled>
        {t('dental.timeline.startWalkIn')}
      </button>
    </span>
  );
  const items = timeline.data?.items ?? [];
  return (
    <Section title={t('dental.timeline.title')} testId="patient-timeline" actions={actions}>
      {timeline.view.kind === 'error' ? (
        <ReadErrorPanel message="dental.timeline.loadFailed" onRetry={timeline.retry} testId="timeline-error" />
      ) : timeline.view.kind === 'loading' ? null : items.length === 0 ? (
        <Empty title={t('dental.timeline.emptyTitle')} body={t('dental.timeline.emptyBody')} />
      ) : (
        <ul className="n6-record-rows">
          {items.map((item) => (
            <TimelineRow key={`${item.kind}:${item.id}`} item={item} currency={clinicCurrency(configuration)} />
          ))}
        </ul>
      )}
    </Section>
  );
}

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
    <Section title={t('dental.treatments.title')} testId="patient-treatments">
      {patient.treatments.length === 0 ? (
        <Empty title={t('dental.treatments.empty')} />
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
    </Section>
  );
}

export function BalanceSection({ patient }: { patient: DentalPatientDetail }) {
  const t = useTranslate();
  return (
    <Section title={t('dental.finance.title')} testId="patient-balance">
      {patient.financialSummary === null ? <Empty title={t('dental.finance.empty')} /> : null}
    </Section>
  );
}

export function FilesSection({ access, partyId }: { access: ClinicDataAccess; partyId: string }) {
  const t = useTranslate();
  const files = usePatientFiles(access, partyId);
  const list = files.data ?? [];
  return (
    <Section title={t('dental.files.title')} testId="patient-files">
      {files.view.kind === 'error' ? (
        <ReadErrorPanel message="dental.files.loadFailed" onRetry={files.retry} testId="files-error" />
      ) : list.length === 0 ? (
        files.view.kind === 'loading' ? null : <Empty title={t('dental.files.empty')} />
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
    </Section>
  );
}
