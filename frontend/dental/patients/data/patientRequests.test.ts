import { describe, expect, it } from 'vitest';
import {
  addConditionName,
  CreateDentalPatientRequestSchema,
  PHONE_DIGITS_ONLY,
  PHONE_TOO_MANY_DIGITS,
  removeConditionName,
  UpdateDentalPatientRequestSchema,
} from './patientRequests';

function firstIssue(result: { success: boolean; error?: { issues: { message: string; path: PropertyKey[] }[] } }): string | null {
  return result.success ? null : `${result.error?.issues[0]?.path.join('.')}: ${result.error?.issues[0]?.message}`;
}

describe('patient create request', () => {
  const base = { name: ' Layla ', age: 30 };

  it.each([
    ['an age typed in Arabic-Indic digits', { age: '٤٢' }, { age: 42 }],
    ['a phone typed in Arabic-Indic digits, stored in ASCII', { phone: '٠٥٩٩١٢٣٤٥٦' }, { phone: '0599123456' }],
    ['an empty phone as no phone', { phone: '  ' }, { phone: null }],
    ['conditions trimmed, inner spaces collapsed, duplicates in another case dropped', { conditions: ['  high   blood pressure ', 'High Blood Pressure', 'Asthma'] }, { conditions: ['high blood pressure', 'Asthma'] }],
    ['a trimmed name and an empty description', {}, { name: 'Layla', description: '' }],
  ])('accepts %s', (_case, change, expected) => {
    const parsed = CreateDentalPatientRequestSchema.parse({ ...base, ...change });
    expect(parsed).toMatchObject(expected);
  });

  it.each([
    ['a phone with letters', { phone: '05x9' }, `phone: ${PHONE_DIGITS_ONLY}`],
    ['a phone of 16 digits', { phone: '0123456789012345' }, `phone: ${PHONE_TOO_MANY_DIGITS}`],
    ['a phone of two characters (the update refuses it too)', { phone: '05' }, 'phone'],
    ['age 151', { age: 151 }, 'age'],
    ['an age that is not a whole number', { age: '4.5' }, 'age'],
    ['an age in words', { age: 'ten' }, 'age'],
    ['an empty name', { name: '   ' }, 'name'],
    ['a condition of 121 characters', { conditions: ['x'.repeat(121)] }, 'conditions.0'],
    ['51 conditions', { conditions: Array.from({ length: 51 }, (_, i) => `condition ${i}`) }, 'conditions'],
  ])('refuses %s', (_case, change, expected) => {
    expect(firstIssue(CreateDentalPatientRequestSchema.safeParse({ ...base, ...change }))).toContain(expected);
  });
});

describe('patient update request', () => {
  it('takes only the fields it knows and refuses a null phone (a phone cannot be removed)', () => {
    expect(UpdateDentalPatientRequestSchema.parse({ name: 'Sara', tenantId: 'x', age: '٧' })).toEqual({ name: 'Sara', age: 7 });
    expect(UpdateDentalPatientRequestSchema.safeParse({ phone: null }).success).toBe(false);
    expect(UpdateDentalPatientRequestSchema.safeParse({ phone: '12' }).success).toBe(false);
    expect(UpdateDentalPatientRequestSchema.parse({ phone: '123' })).toEqual({ phone: '123' });
  });
});

describe('condition names', () => {
  it('adds a normalised name once, in any letter case, and removes it in any letter case', () => {
    const once = addConditionName([], '  Penicillin   allergy ');
    expect(once).toEqual(['Penicillin allergy']);
    expect(addConditionName(once, 'PENICILLIN ALLERGY')).toEqual(once);
    expect(addConditionName(once, '   ')).toEqual(once);
    expect(removeConditionName([...once, 'Asthma'], 'penicillin allergy')).toEqual(['Asthma']);
  });
});
