import { describe, expect, it } from 'vitest';
import cases from '../../../../contract/patientSearchCases.json';
import { SCOPE, offlineWriteFixture } from '../../../offline/pending/testPendingEnvironment';
import { upsertLocalEntity } from '../../../offline/pending/localEntities';
import { searchLocalPatients } from './patientDirectory';
import { compareCodePoints, searchForm } from './patientSearch';

const fixture = offlineWriteFixture(new Date('2026-05-01T08:00:00.000Z'));

describe('the patient search cases shared with the service', () => {
  it.each(cases.searches.map((search) => [search.case, search.query, search.names] as const))('%s', async (_case, query, names) => {
    for (const patient of cases.patients)
      await upsertLocalEntity(fixture.context, 'dentalPatients', 'patient', patient.id, {
        partyId: patient.id,
        name: patient.name,
        phone: patient.phone,
        age: 30,
        gender: null,
        conditionNames: [],
      });
    const answer = await searchLocalPatients(fixture.db, SCOPE, query);
    expect(answer.patients.map((patient) => patient.name)).toEqual(names);
    expect(answer.total).toBe(names.length);
  });
});

describe('the search form and order', () => {
  it('lower-case the Latin letters of the rule alone, as the service does', () => {
    expect(searchForm('ĀĂĄĆ ĹĻĽ ŹŻŽ Ÿ ×')).toBe('āăąć ĺļľ źżž ÿ ×');
    expect(searchForm('٠١٢٣٤٥٦٧٨٩ ۰۱۲۳۴۵۶۷۸۹')).toBe('0123456789 0123456789');
    expect(searchForm('ΣΑΡΑ 😀')).toBe('ΣΑΡΑ 😀');
  });

  it('order past U+FFFF by code point, as UTF-8 bytes order', () => {
    // U+1F600 is above U+FB50 although its first UTF-16 unit (0xD83D) is below 0xFB50.
    expect(compareCodePoints('a😀', 'a\uFB50')).toBeGreaterThan(0);
    expect(compareCodePoints('ab', 'a')).toBeGreaterThan(0);
    expect(compareCodePoints('أ', 'ا')).toBeLessThan(0);
  });
});
