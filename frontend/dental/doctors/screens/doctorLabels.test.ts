import { describe, expect, it } from 'vitest';
import { hoursRange, initialsOf, specialtyLabel } from './doctorLabels';

describe('doctor labels', () => {
  it.each([
    ['Lina Haddad', 'LH'],
    ['  lina  ahmad   haddad ', 'LH'],
    ['Omar', 'OM'],
    ['', '?'],
    ['أحمد خالد', 'أخ'],
  ])('initials of %j are %s', (name, initials) => {
    expect(initialsOf(name)).toBe(initials);
  });

  it.each<[Parameters<typeof specialtyLabel>[0], 'en' | 'ar', string | null]>([
    [{ specialtyId: 'ortho', specialtyNameEn: 'Orthodontics', specialtyNameAr: 'تقويم' }, 'ar', 'تقويم'],
    [{ specialtyId: 'ortho', specialtyNameEn: 'Orthodontics', specialtyNameAr: null }, 'ar', 'Orthodontics'],
    [{ specialtyId: 'ortho', specialtyNameEn: null, specialtyNameAr: null }, 'en', 'ortho'],
    [{ specialtyId: null, specialtyNameEn: null, specialtyNameAr: null }, 'en', null],
  ])('specialty %j in %s reads %s', (doctor, locale, label) => {
    expect(specialtyLabel(doctor, locale)).toBe(label);
  });

  it('shows hours on a 12-hour clock', () => {
    expect(hoursRange('09:00', '17:30', 'en')).toBe('9:00 AM – 5:30 PM');
  });
});
