/** Number and date formatting by locale, numbering system and calendar. */
import type { Locale } from './locale';

export type NumberingSystemSetting = 'latn' | 'arab';
export type CalendarSetting = 'gregorian' | 'hijri';

export interface FormattingPreferences {
  locale: Locale;
  numberingSystem: NumberingSystemSetting;
  calendar: CalendarSetting;
}

const BASE_TAGS: Record<Locale, string> = { ar: 'ar-EG', en: 'en-US' };
const CALENDARS: Record<CalendarSetting, 'islamic' | 'gregory'> = { hijri: 'islamic', gregorian: 'gregory' };

/** "ar-EG" or "en-US", then the numbering system and the calendar as Unicode extensions. */
export function formattingLocale(
  locale: Locale,
  numberingSystem: NumberingSystemSetting = 'latn',
  calendar: CalendarSetting = 'gregorian',
): string {
  return `${BASE_TAGS[locale]}-u-nu-${numberingSystem}-ca-${CALENDARS[calendar]}`;
}

/** The numbering system and calendar of a tenant configuration (defaults: latn, gregorian). */
export function formattingPreferences(
  locale: Locale,
  configuration: Readonly<Record<string, unknown>> | null | undefined,
): FormattingPreferences {
  const numbering = configuration?.['locale.numberingSystem'];
  const calendar = configuration?.['locale.calendar'];
  return {
    locale,
    numberingSystem: numbering === 'arab' ? 'arab' : 'latn',
    calendar: calendar === 'hijri' ? 'hijri' : 'gregorian',
  };
}

/** A grouped number in "ar-EG" or "en-US". */
export function formatNumber(value: number, locale: Locale): string {
  return new Intl.NumberFormat(BASE_TAGS[locale], { useGrouping: true }).format(value);
}

export interface FormatDateOptions extends Partial<FormattingPreferences> {
  locale: Locale;
  timeZone?: string;
}

/** A medium-style date with the numbering system and calendar set explicitly. */
export function formatDate(value: Date | string | number, options: FormatDateOptions): string {
  const numberingSystem = options.numberingSystem ?? 'latn';
  const calendar = options.calendar ?? 'gregorian';
  return new Intl.DateTimeFormat(formattingLocale(options.locale, numberingSystem, calendar), {
    dateStyle: 'medium',
    numberingSystem,
    calendar: CALENDARS[calendar],
    ...(options.timeZone ? { timeZone: options.timeZone } : {}),
  }).format(new Date(value));
}

/** A medium date with a short time, with the numbering system and calendar set explicitly. */
export function formatDateTime(value: Date | string | number, options: FormatDateOptions): string {
  const numberingSystem = options.numberingSystem ?? 'latn';
  const calendar = options.calendar ?? 'gregorian';
  return new Intl.DateTimeFormat(formattingLocale(options.locale, numberingSystem, calendar), {
    dateStyle: 'medium',
    timeStyle: 'short',
    numberingSystem,
    calendar: CALENDARS[calendar],
    ...(options.timeZone ? { timeZone: options.timeZone } : {}),
  }).format(new Date(value));
}
