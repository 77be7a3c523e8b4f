/**
 * When a recent sign-in happened, in the clinic's time zone: "Today, " or
 * "Yesterday, " and the time when the date is today or yesterday there,
 * otherwise the day, full month name and year, ", " and the time.
 */
import { formattingLocale, type FormattingPreferences } from '../../foundation/i18n/formatting';
import type { MessageKey } from '../../foundation/i18n/messageKeys';

export const DEFAULT_CLINIC_TIME_ZONE = 'Asia/Jerusalem';

export interface SignInTimeText {
  key: MessageKey;
  vars?: { time: string; date?: string };
}

/** The configured zone when the runtime knows it, else the default. */
export function clinicTimeZone(configured: unknown): string {
  if (typeof configured !== 'string' || configured === '') return DEFAULT_CLINIC_TIME_ZONE;
  try {
    new Intl.DateTimeFormat('en-US', { timeZone: configured });
    return configured;
  } catch {
    return DEFAULT_CLINIC_TIME_ZONE;
  }
}

/** The calendar date of `instant` in `timeZone`, as YYYY-MM-DD. */
function dateIn(instant: Date, timeZone: string): string {
  return new Intl.DateTimeFormat('en-CA', { timeZone, year: 'numeric', month: '2-digit', day: '2-digit' }).format(instant);
}

/** The day before a YYYY-MM-DD date. */
function dayBefore(date: string): string {
  const day = new Date(`${date}T12:00:00Z`);
  day.setUTCDate(day.getUTCDate() - 1);
  return day.toISOString().slice(0, 10);
}

export function describeSignInTime(
  loggedInAt: string | null,
  options: { timeZone: string; now: Date; preferences: FormattingPreferences },
): SignInTimeText {
  const instant = loggedInAt ? new Date(loggedInAt) : null;
  if (!instant || Number.isNaN(instant.getTime())) return { key: 'dental.settings.signIns.unknownTime' };
  const { timeZone, preferences } = options;
  const tag = formattingLocale(preferences.locale, preferences.numberingSystem, preferences.calendar);
  const time = new Intl.DateTimeFormat(tag, { timeZone, hour: 'numeric', minute: '2-digit' }).format(instant);
  const day = dateIn(instant, timeZone);
  const today = dateIn(options.now, timeZone);
  if (day === today) return { key: 'dental.settings.signIns.today', vars: { time } };
  if (day === dayBefore(today)) return { key: 'dental.settings.signIns.yesterday', vars: { time } };
  const date = new Intl.DateTimeFormat(tag, { timeZone, day: 'numeric', month: 'long', year: 'numeric' }).format(instant);
  return { key: 'dental.settings.signIns.dated', vars: { date, time } };
}
