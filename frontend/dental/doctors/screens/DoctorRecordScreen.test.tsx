// @vitest-environment jsdom
import { cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { loadCatalogue } from '../../../foundation/i18n/catalogues';
import { json, type FakeRouteHandler } from '../../../foundation/session/fakeClinicService';
import { renderScreen, stopScreen, type Harness } from '../../../foundation/shell/fakeScreenHarness';
import DoctorRecordScreen from './DoctorRecordScreen';

const ID = '0190f000-0000-7000-8000-0000000000d1';
const PATH = `/v1/tenant/dental/doctors/${ID}`;
const service = (id: string, name: string, extra: Record<string, unknown> = {}) => ({ id, partyId: ID, name, code: null, priceMinor: 15_000, currency: 'ILS', commissionPercent: null, active: true, notes: null, ...extra });
const LINA = {
  partyId: ID,
  name: 'Lina Haddad',
  phone: '0591234567',
  email: null,
  specialtyId: null,
  specialtyNameEn: null,
  specialtyNameAr: null,
  gender: 'female',
  status: 'active',
  defaultCommissionPercent: 30,
  dateOfBirth: `${new Date().getFullYear() - 40}-06-15`,
  notes: '',
  schedule: [{ weekday: 'monday', enabled: true, startTime: '09:00', endTime: '17:00' }],
  services: [service('s1', 'Cleaning'), service('s2', 'Crown', { commissionPercent: 40 })],
  financialSummary: { currency: 'ILS', totalTreatmentValueMinor: 200_000, doctorEarnedMinor: 50_000, paidToDoctorMinor: 0, remainingPayableMinor: 50_000, includesConvertedAmounts: false },
  workHistory: [],
  createdAt: '2026-01-01T00:00:00Z',
  updatedAt: '2026-01-01T00:00:00Z',
};

let harness: Harness | undefined;

beforeAll(async () => {
  await Promise.all([loadCatalogue('en'), loadCatalogue('ar')]);
});

afterEach(() => {
  cleanup();
  stopScreen(harness);
  harness = undefined;
});

async function openRecord(routes: Record<string, FakeRouteHandler>, permissions = ['party:read', 'party:manage', 'expense:read', 'expense:finalize'], doctor: Record<string, unknown> = LINA) {
  harness = await renderScreen({
    permissions,
    routes: {
      [`GET ${PATH}`]: () => json(200, { doctor }),
      [`GET ${PATH}/payments`]: () => json(200, { payments: [] }),
      'GET /v1/tenant/dental/specialty-catalog': () => json(200, { specialties: [] }),
      ...routes,
    },
    Screen: DoctorRecordScreen,
    routeId: 'doctors',
    path: `/doctors/${ID}`,
    detailId: ID,
    shownTestId: 'doctor-record',
  });
  await screen.findByTestId('doctor-record-name');
}

async function openEdit(routes: Record<string, FakeRouteHandler>) {
  await openRecord(routes);
  fireEvent.click(screen.getByTestId('doctor-edit'));
  return screen.getByTestId('doctor-edit-form');
}

describe('editing a doctor', () => {
  it('checks everything first, then saves in order; a later failure re-reads the doctor and says what was saved', async () => {
    const form = await openEdit({
      [`PATCH ${PATH}`]: () => json(200, { doctor: LINA }),
      [`PATCH ${PATH}/services/s1`]: () => json(200, { service: service('s1', 'Cleaning') }),
      [`DELETE ${PATH}/services/s2`]: () => json(500),
    });
    const reads = harness?.service.requestsTo(`GET ${PATH}`).length ?? 0;
    const rows = within(form).getAllByTestId('doctor-service-row');
    fireEvent.click(within(rows[1] as HTMLElement).getByTestId('doctor-service-remove'));
    fireEvent.click(within(form).getByTestId('doctor-save'));
    expect((await within(form).findByTestId('doctor-edit-error')).textContent).toBe(
      'Could not update doctor. 2 of 3 changes were saved; the doctor below shows what was kept.',
    );
    const update = harness?.service.requestsTo(`PATCH ${PATH}`)[0]?.body as Record<string, unknown>;
    expect(update).not.toHaveProperty('dateOfBirth');
    expect(update).toMatchObject({ name: 'Lina Haddad', phone: '0591234567', defaultCommissionPercent: 30 });
    expect(harness?.service.requestsTo(`DELETE ${PATH}/services/s2`)).toHaveLength(1);
    await waitFor(() => expect(harness?.service.requestsTo(`GET ${PATH}`).length).toBeGreaterThan(reads));
  });

  it('shows "Commission must be between 0 and 100" under a custom service commission and sends nothing', async () => {
    const form = await openEdit({});
    const crown = within(form).getAllByTestId('doctor-service-row')[1] as HTMLElement;
    fireEvent.change(within(crown).getByTestId('doctor-service-commission'), { target: { value: '101' } });
    fireEvent.click(within(form).getByTestId('doctor-save'));
    expect(within(crown).getByTestId('doctor-service-commission-error').textContent).toBe('Commission must be between 0 and 100');
    expect(within(crown).getByTestId<HTMLInputElement>('doctor-service-commission').value).toBe('101');
    expect(harness?.service.requests.filter((request) => request.method !== 'GET')).toEqual([]);
  });

  it('asks before deleting, and offers making the doctor inactive when the service refuses', async () => {
    const form = await openEdit({
      [`DELETE ${PATH}`]: () => json(409, { code: 'DENTAL_DOCTOR_HAS_HISTORY', message: 'refused' }),
      [`PATCH ${PATH}`]: () => json(200, { doctor: { ...LINA, status: 'inactive' } }),
    });
    fireEvent.click(within(form).getByTestId('doctor-delete'));
    expect(harness?.service.requestsTo(`DELETE ${PATH}`)).toEqual([]);
    fireEvent.click(screen.getByTestId('doctor-delete-confirmed'));
    expect((await within(form).findByTestId('doctor-delete-refused')).textContent).toContain('Mark the doctor inactive instead');
    fireEvent.click(within(form).getByTestId('doctor-make-inactive'));
    await waitFor(() => expect(harness?.service.requestsTo(`PATCH ${PATH}`)[0]?.body).toEqual({ status: 'inactive' }));
    expect(harness?.navigate).not.toHaveBeenCalled();
  });
});

describe('the doctor’s amounts', () => {
  it('are neither read nor shown without expense:read', async () => {
    await openRecord({}, ['party:read']);
    expect(screen.queryByTestId('doctor-summary')).toBeNull();
    expect(screen.queryByTestId('doctor-payments')).toBeNull();
    expect(harness?.service.requestsTo(`GET ${PATH}/payments`)).toEqual([]);
  });

  it('records a payment of at most what remains, keyed by a new idempotency key', async () => {
    await openRecord({ [`POST ${PATH}/payments`]: (request) => json(201, { payment: { id: (request.body as { idempotencyKey: string }).idempotencyKey, partyId: ID, amountMinor: 20_000, currency: 'ILS', paidAt: '2026-01-01T10:00:00Z', reversedAt: null } }) });
    fireEvent.click(screen.getByTestId('doctor-summary-remaining'));
    const dialog = screen.getByTestId('doctor-payment-dialog');
    expect(within(dialog).getByTestId<HTMLInputElement>('doctor-payment-amount').value).toBe('500.00');
    fireEvent.change(within(dialog).getByTestId('doctor-payment-amount'), { target: { value: '500.01' } });
    expect(within(dialog).getByTestId('doctor-payment-too-much').textContent).toBe('Amount cannot exceed the remaining payable.');
    expect(within(dialog).getByTestId<HTMLButtonElement>('doctor-payment-save').disabled).toBe(true);
    fireEvent.change(within(dialog).getByTestId('doctor-payment-amount'), { target: { value: '200' } });
    fireEvent.click(within(dialog).getByTestId('doctor-payment-save'));
    await waitFor(() => expect(screen.queryByTestId('doctor-payment-dialog')).toBeNull());
    const body = harness?.service.requestsTo(`POST ${PATH}/payments`)[0]?.body as Record<string, unknown>;
    expect(body).toMatchObject({ amountMinor: 20_000, currency: 'ILS', paymentMethod: 'cash', note: null });
    expect(body.idempotencyKey).toMatch(/^[0-9a-f-]{36}$/);
  });

  it('offers no payment when the doctor was paid more than earned, and shows the negative remainder', async () => {
    const summary = { ...LINA.financialSummary, paidToDoctorMinor: 60_000, remainingPayableMinor: -10_000 };
    await openRecord({}, undefined, { ...LINA, financialSummary: summary });
    expect(screen.getByTestId('doctor-summary-remaining').tagName).toBe('DD');
    expect(screen.getByTestId('doctor-summary-remaining').textContent).toContain('-');
  });
});
