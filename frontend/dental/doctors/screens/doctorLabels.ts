/** How a doctor's specialty, age, hours and initials read on screen. */
import type { Locale } from '../../../foundation/i18n/locale';
import type { DentalDoctorSummary } from '../data/doctorRecords';

/** The specialty in the UI language, else the other language's name, else its key; null when there is none. */
export function specialtyLabel(doctor: Pick<DentalDoctorSummary, 'specialtyId' | 'specialtyNameEn' | 'specialtyNameAr'>, locale: Locale): string | null {
  const names = locale === 'ar' ? [doctor.specialtyNameAr, doctor.specialtyNameEn] : [doctor.specialtyNameEn, doctor.specialtyNameAr];
  return names.find((name): name is string => typeof name === 'string' && name.trim() !== '') ?? doctor.specialtyId ?? null;
}

/** The first letters of the first and last words, or the first two letters of a single word; "?" when empty. */
export function initialsOf(name: string): string {
  const words = name.trim().split(/\s+/).filter((word) => word !== '');
  if (words.length === 0) return '?';
  if (words.length === 1) return [...(words[0] as string)].slice(0, 2).join('').toUpperCase();
  return `${[...(words[0] as string)][0] ?? ''}${[...(words[words.length - 1] as string)][0] ?? ''}`.toUpperCase();
}

/** "9:00 AM – 5:00 PM" in the UI language's 12-hour clock. */
export function hoursRange(start: string, end: string, locale: Locale): string {
  const format = (time: string) => {
    const [hours = 0, minutes = 0] = time.split(':').map(Number);
    return new Intl.DateTimeFormat(locale === 'ar' ? 'ar-EG-u-nu-latn' : 'en-US', { hour: 'numeric', minute: '2-digit', hour12: true, timeZone: 'UTC' }).format(new Date(Date.UTC(2000, 0, 1, hours, minutes)));
  };
  return `${format(start)} – ${format(end)}`;
}
