// @vitest-environment jsdom
import { cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { loadCatalogue } from '../../../foundation/i18n/catalogues';
import { json, type FakeRouteHandler } from '../../../foundation/session/fakeClinicService';
import { renderScreen, stopScreen, type Harness } from '../../../foundation/shell/fakeScreenHarness';
import DoctorsScreen from './DoctorsScreen';

const LIST = 'GET /v1/tenant/dental/doctors';
const LINA = { partyId: '0190f000-0000-7000-8000-0000000000d1', name: 'Lina Haddad', phone: '0591234567', email: null, specialtyId: 'ortho', specialtyNameEn: 'Orthodontics', specialtyNameAr: 'تقويم', gender: 'female', status: 'active', defaultCommissionPercent: 35.5 };
const OMAR = { ...LINA, partyId: '0190f000-0000-7000-8000-0000000000d2', name: 'Omar Nasser', phone: null, specialtyId: null, specialtyNameEn: null, specialtyNameAr: null, gender: null, status: 'inactive', defaultCommissionPercent: 30 };

let harness: Harness | undefined;

beforeAll(async () => {
  await Promise.all([loadCatalogue('en'), loadCatalogue('ar')]);
});

afterEach(() => {
  cleanup();
  stopScreen(harness);
  harness = undefined;
});

async function showDoctors(routes: Record<string, FakeRouteHandler>, permissions = ['party:read', 'party:manage'], shownTestId = 'doctors-screen') {
  harness = await renderScreen({
    permissions,
    routes: { 'GET /v1/tenant/dental/specialty-catalog': () => json(200, { specialties: [{ id: 'ortho', nameEn: 'Orthodontics', nameAr: 'تقويم', custom: false }] }), ...routes },
    Screen: DoctorsScreen,
    routeId: 'doctors',
    path: '/doctors',
    shownTestId,
  });
}

describe('doctors list', () => {
  it('shows each doctor’s status, specialty, phone and default commission', async () => {
    await showDoctors({ [LIST]: () => json(200, { doctors: [LINA, OMAR], total: 2, offset: 0, limit: 50 }) });
    const cards = await screen.findAllByTestId('doctor-card');
    expect(cards.map((card) => card.textContent)).toEqual(['Lina HaddadActiveOrthodontics059123456735.5%', 'Omar NasserInactive—30%']);
  });

  it.each<[string, FakeRouteHandler, string[], string]>([
    ['no doctors yet', () => json(200, { doctors: [], total: 0, offset: 0, limit: 50 }), ['party:read', 'party:manage'], 'doctors-empty'],
    ['a failed read', () => json(500), ['party:read'], 'doctors-error'],
    ['a disabled module', () => json(403, { code: 'PERMISSION_DENIED' }), ['party:read'], 'doctors-error'],
  ])('shows its state for %s', async (_case, answer, permissions, testId) => {
    await showDoctors({ [LIST]: answer }, permissions);
    expect(await screen.findByTestId(testId)).toBeTruthy();
  });

  it('says who may not view doctors', async () => {
    await showDoctors({}, ['expense:read'], 'dental-denied');
    expect(screen.getByTestId('dental-denied').textContent).toBe('You cannot view doctors');
  });
});

describe('adding a doctor', () => {
  it('posts the client-made id and one id per named service, and refreshes the list', async () => {
    let created: Record<string, unknown> | null = null;
    await showDoctors({
      [LIST]: () => json(200, created ? { doctors: [LINA], total: 1, offset: 0, limit: 50 } : { doctors: [], total: 0, offset: 0, limit: 50 }),
      'POST /v1/tenant/dental/doctors': (request) => {
        created = request.body as Record<string, unknown>;
        return json(201, { doctor: { ...LINA, partyId: created.id } });
      },
    });
    fireEvent.click(await screen.findByTestId('doctors-add'));
    const dialog = screen.getByTestId('add-doctor-dialog');
    expect(within(dialog).getByTestId<HTMLButtonElement>('add-doctor-save').disabled).toBe(true);
    fireEvent.change(within(dialog).getByTestId('doctor-name'), { target: { value: ' Lina Haddad ' } });
    fireEvent.change(within(dialog).getByTestId('doctor-age'), { target: { value: '151' } });
    fireEvent.click(within(dialog).getByTestId('add-doctor-save'));
    expect(within(dialog).getByTestId('doctor-age-error').textContent).toBe('Enter a valid value');
    expect(within(dialog).getByTestId('add-doctor-error').textContent).toBe('Could not save doctor');
    expect(harness?.service.requestsTo('POST /v1/tenant/dental/doctors')).toEqual([]);

    fireEvent.change(within(dialog).getByTestId('doctor-age'), { target: { value: '40' } });
    fireEvent.click(within(dialog).getByTestId('doctor-day-sunday'));
    fireEvent.click(within(dialog).getByTestId('doctor-add-service'));
    fireEvent.click(within(dialog).getByTestId('doctor-add-service'));
    const [first] = within(dialog).getAllByTestId('doctor-service-row');
    fireEvent.change(within(first as HTMLElement).getByTestId('doctor-service-name'), { target: { value: 'Cleaning' } });
    fireEvent.change(within(first as HTMLElement).getByTestId('doctor-service-price'), { target: { value: '150' } });
    fireEvent.click(within(dialog).getByTestId('add-doctor-save'));
    await waitFor(() => expect(screen.queryByTestId('add-doctor-dialog')).toBeNull());

    const body = created as unknown as Record<string, unknown>;
    expect(body.id).toMatch(/^[0-9a-f-]{36}$/);
    expect(body).toMatchObject({ name: 'Lina Haddad', dateOfBirth: `${new Date().getFullYear() - 40}-01-01`, services: [{ name: 'Cleaning', priceMinor: 15_000, commissionPercent: null }] });
    expect(body.serviceIds).toHaveLength(1);
    expect((body.schedule as { enabled: boolean }[]).filter((day) => day.enabled)).toEqual([{ weekday: 'sunday', enabled: true, startTime: '09:00', endTime: '17:00' }]);
    expect(await screen.findAllByTestId('doctor-card')).toHaveLength(1);
  });

  it('shows a field the service refused under that field and keeps what was typed', async () => {
    await showDoctors({
      [LIST]: () => json(200, { doctors: [], total: 0, offset: 0, limit: 50 }),
      'POST /v1/tenant/dental/doctors': () => json(400, { code: 'VALIDATION_ERROR', message: 'Phone number must contain digits only', fieldErrors: [{ field: 'phone', code: 'invalid_string' }] }),
    });
    fireEvent.click(await screen.findByTestId('doctors-add'));
    const dialog = screen.getByTestId('add-doctor-dialog');
    fireEvent.change(within(dialog).getByTestId('doctor-name'), { target: { value: 'Lina' } });
    fireEvent.change(within(dialog).getByTestId('doctor-phone'), { target: { value: '0591234567' } });
    fireEvent.click(within(dialog).getByTestId('add-doctor-save'));
    expect((await within(dialog).findByTestId('doctor-phone-error')).textContent).toBe('Enter a valid value');
    expect(within(dialog).getByTestId<HTMLInputElement>('doctor-phone').value).toBe('0591234567');
    expect(within(dialog).getByTestId<HTMLInputElement>('doctor-name').value).toBe('Lina');
  });
});
