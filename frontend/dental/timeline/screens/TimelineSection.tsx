/** The record's timeline: the patient's appointments, visits and treatments, newest first, each dated as the clinic dates it. */
import { CalendarClock, Stethoscope, Syringe } from 'lucide-react';
import { useLocale, useTranslate } from '../../../foundation/i18n/LocaleContext';
import type { MessageKey } from '../../../foundation/i18n/messageKeys';
import type { ClinicDataAccess } from '../../shared/data/clinicDataAccess';
import { isCurrencyCode, type CurrencyCode } from '../../shared/money/currencies';
import { formatMoneyMinor } from '../../shared/money/moneyFormat';
import { ReadErrorPanel } from '../../shared/screens/ReadStates';
import { RecordEmpty, RecordSection } from '../../shared/screens/RecordSection';
import { usePatientTimeline } from '../data/timelineData';
import type { TimelineItem } from '../data/timelineRecords';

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
    <RecordSection title={t('dental.timeline.title')} testId="patient-timeline" actions={actions}>
      {timeline.view.kind === 'error' ? (
        <ReadErrorPanel message="dental.timeline.loadFailed" onRetry={timeline.retry} testId="timeline-error" />
      ) : timeline.view.kind === 'loading' ? null : items.length === 0 ? (
        <RecordEmpty title={t('dental.timeline.emptyTitle')} body={t('dental.timeline.emptyBody')} />
      ) : (
        <ul className="n6-record-rows">
          {items.map((item) => (
            <TimelineRow key={`${item.kind}:${item.id}`} item={item} currency={clinicCurrency(configuration)} />
          ))}
        </ul>
      )}
    </RecordSection>
  );
}
