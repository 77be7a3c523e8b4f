import { beforeAll, describe, expect, it } from 'vitest';
import { loadCatalogue } from '../../foundation/i18n/catalogues';
import type { Locale } from '../../foundation/i18n/locale';
import { translate } from '../../foundation/i18n/translate';
import { clinicTimeZone, describeSignInTime } from './signInTime';

beforeAll(async () => {
  await Promise.all([loadCatalogue('en'), loadCatalogue('ar')]);
});

function shown(loggedInAt: string | null, now: string, timeZone: string, locale: Locale = 'en'): string {
  const text = describeSignInTime(loggedInAt, {
    timeZone,
    now: new Date(now),
    preferences: { locale, numberingSystem: 'latn', calendar: 'gregorian' },
  });
  return translate(text.key, { locale, vars: text.vars });
}

describe('sign-in time in the clinic’s time zone', () => {
  it('reads a sign-in at 23:30 UTC yesterday as today three hours ahead', () => {
    expect(shown('2024-05-01T23:30:00Z', '2024-05-02T10:00:00Z', 'Europe/Istanbul')).toBe('Today, 2:30 AM');
    expect(shown('2024-05-01T23:30:00Z', '2024-05-02T10:00:00Z', 'UTC')).toBe('Yesterday, 11:30 PM');
  });

  it('writes today and yesterday in Arabic with the Arabic comma', () => {
    expect(shown('2024-05-02T07:05:00Z', '2024-05-02T10:00:00Z', 'UTC', 'ar')).toMatch(/^اليوم، 7:05/);
    expect(shown('2024-05-01T07:05:00Z', '2024-05-02T10:00:00Z', 'UTC', 'ar')).toMatch(/^أمس، 7:05/);
  });

  it('writes older sign-ins with the day, full month and year', () => {
    expect(shown('2024-04-28T09:15:00Z', '2024-05-02T10:00:00Z', 'UTC')).toBe('April 28, 2024, 9:15 AM');
    expect(shown('2024-04-28T09:15:00Z', '2024-05-02T10:00:00Z', 'UTC', 'ar')).toContain('أبريل');
  });

  it('says unknown for a missing or invalid time', () => {
    expect(shown(null, '2024-05-02T10:00:00Z', 'UTC')).toBe('Unknown');
    expect(shown('not a time', '2024-05-02T10:00:00Z', 'UTC', 'ar')).toBe('غير معروف');
  });

  it('falls back to the default zone when the configured one is not known', () => {
    expect(clinicTimeZone('Asia/Amman')).toBe('Asia/Amman');
    expect(clinicTimeZone('Mars/Olympus')).toBe('Asia/Jerusalem');
    expect(clinicTimeZone(undefined)).toBe('Asia/Jerusalem');
  });
});
