import { describe, expect, it } from 'vitest';
import { upsertLocalEntity } from '../../../offline/pending/localEntities';
import { offlineWriteFixture, SCOPE } from '../../../offline/pending/testPendingEnvironment';
import { replicaEntityIdOf } from '../../../offline/pending/replicaRows';
import { readLocalDoctor, readLocalSpecialties, searchLocalDoctors } from './doctorLocal';

const fixture = offlineWriteFixture(new Date('2026-06-01T10:00:00.000Z'));

async function doctorRow(partyId: string, fields: Record<string, unknown>): Promise<void> {
  await upsertLocalEntity(fixture.context, 'dentalDoctors', 'doctor', partyId, { partyId, ...fields });
}

async function specialtyRow(id: string, nameEn: string, custom: boolean): Promise<void> {
  await upsertLocalEntity(fixture.context, 'dentalCatalog', 'catalog_specialty', replicaEntityIdOf('catalog_specialty', id), { id, nameEn, nameAr: `ع ${nameEn}`, custom });
}

describe('doctors in the replica', () => {
  it.each<[string, string, 'active' | 'inactive' | undefined, string[]]>([
    ['everyone, by name', '', undefined, ['amal Said', 'Lina Haddad', 'Omar Nasser']],
    ['a name in any letter case', 'LINA', undefined, ['Lina Haddad']],
    ['part of a phone typed in Arabic-Indic digits', '٠٥٩٩', undefined, ['Omar Nasser']],
    ['the active ones', '', 'active', ['amal Said', 'Lina Haddad']],
    ['the inactive ones matching a phone', '0599', 'inactive', ['Omar Nasser']],
  ])('lists %s', async (_case, q, status, names) => {
    await doctorRow('d1', { name: 'Lina Haddad', phone: '0561112223', status: 'active' });
    await doctorRow('d2', { name: 'Omar Nasser', phone: '0599000111', status: 'inactive' });
    await doctorRow('d3', { name: 'amal Said', phone: null });
    const list = await searchLocalDoctors(fixture.db, SCOPE, q, status);
    expect(list.doctors.map((doctor) => doctor.name)).toEqual(names);
    expect(list.total).toBe(names.length);
  });

  it('reads the service’s row shape: the specialty under specialtyKey, services with their doctor, a broken service left out', async () => {
    await doctorRow('d1', {
      name: 'Lina',
      specialtyKey: 'orthodontics',
      specialtyNameEn: 'Orthodontics',
      specialtyNameAr: 'تقويم',
      services: [{ id: 's1', name: 'Crown', priceMinor: 100, currency: 'USD', commissionPercent: 40, active: false }, { id: 's2', priceMinor: 'x' }],
      schedule: [{ weekday: 'monday', enabled: true, startTime: '09:00', endTime: '17:00' }, { weekday: 'someday', enabled: true }],
    });
    const doctor = await readLocalDoctor(fixture.db, SCOPE, 'd1', null);
    expect(doctor).toMatchObject({ specialtyId: 'orthodontics', defaultCommissionPercent: 30, status: 'active', financialSummary: null });
    expect(doctor?.services).toEqual([expect.objectContaining({ id: 's1', partyId: 'd1', commissionPercent: 40, active: false })]);
    expect(doctor?.schedule.map((day) => day.weekday)).toEqual(['monday']);
  });

  it('lists the built-in specialties first, then the clinic’s own by English name', async () => {
    await specialtyRow('custom-b', 'Zygoma care', true);
    await specialtyRow('endodontics', 'Endodontics', false);
    await specialtyRow('custom-a', 'Aligners', true);
    await upsertLocalEntity(fixture.context, 'dentalCatalog', 'catalog_treatment', replicaEntityIdOf('catalog_treatment', 'filling'), { id: 'filling', nameEn: 'Filling', nameAr: 'حشوة' });
    expect((await readLocalSpecialties(fixture.db, SCOPE)).map((entry) => entry.id)).toEqual(['endodontics', 'custom-a', 'custom-b']);
  });
});
