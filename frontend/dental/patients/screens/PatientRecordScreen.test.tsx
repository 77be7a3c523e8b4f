// @vitest-environment jsdom
import { cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { loadCatalogue } from '../../../foundation/i18n/catalogues';
import { json, type FakeRouteHandler } from '../../../foundation/session/fakeClinicService';
import { renderScreen, stopScreen, type Harness } from '../../../foundation/shell/fakeScreenHarness';
import PatientRecordScreen from './PatientRecordScreen';

const ID = '0190f000-0000-7000-8000-000000000001';
const PATH = `/v1/tenant/dental/patients/${ID}`;
const LAYLA = {
  partyId: ID,
  name: 'Layla Haddad',
  phone: '05',
  age: 34,
  gender: 'female',
  conditionNames: ['Asthma'],
  description: 'Sensitive lower molars',
  conditions: [{ id: 'c1', partyId: ID, name: 'Asthma', createdAt: '2026-01-01T00:00:00Z' }],
  treatments: [],
  treatedToothIds: [],
  financialSummary: null,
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

async function openRecord(routes: Record<string, FakeRouteHandler>) {
  harness = await renderScreen({
    permissions: ['party:read', 'party:manage'],
    routes: { [`GET ${PATH}`]: () => json(200, { patient: LAYLA }), ...routes },
    Screen: PatientRecordScreen,
    routeId: 'patients',
    path: `/patients/${ID}`,
    detailId: ID,
    shownTestId: 'patient-record',
  });
  fireEvent.click(await screen.findByTestId('patient-edit'));
  return screen.getByTestId('patient-edit-form');
}

describe('editing a patient’s identity', () => {
  it('leaves an unchanged phone (even one stored under older rules) and the description out of the update', async () => {
    let stored = LAYLA;
    const form = await openRecord({
      [`GET ${PATH}`]: () => json(200, { patient: stored }),
      [`PATCH ${PATH}`]: (request) => {
        stored = { ...stored, name: (request.body as { name: string }).name };
        return json(200, { patient: stored });
      },
    });
    fireEvent.change(within(form).getByTestId('patient-name'), { target: { value: ' Layla H. ' } });
    fireEvent.click(within(form).getByTestId('patient-save'));
    await waitFor(() => expect(screen.queryByTestId('patient-edit-form')).toBeNull());
    expect(harness?.service.requestsTo(`PATCH ${PATH}`)[0]?.body).toEqual({ name: 'Layla H.', age: 34, gender: 'female', conditions: ['Asthma'] });
    expect(screen.getByTestId('patient-record-name').textContent).toBe('Layla H.');
  });

  it.each([
    ['a cleared phone', '', 'This field is required'],
    ['a changed phone of two digits', '07', 'Enter a valid value'],
  ])('refuses %s', async (_case, phone, message) => {
    const form = await openRecord({});
    fireEvent.change(within(form).getByTestId('patient-phone'), { target: { value: phone } });
    fireEvent.click(within(form).getByTestId('patient-save'));
    expect(within(form).getByTestId('patient-phone-error').textContent).toBe(message);
    expect(harness?.service.requestsTo(`PATCH ${PATH}`)).toEqual([]);
  });

  it('shows "Could not update patient" when the service refuses', async () => {
    const form = await openRecord({ [`PATCH ${PATH}`]: () => json(500) });
    fireEvent.click(within(form).getByTestId('patient-save'));
    expect((await within(form).findByTestId('patient-edit-error')).textContent).toBe('Could not update patient');
  });
});

describe('the record’s reads', () => {
  it('shows the tooth notes’ failure with a retry instead of an empty chart', async () => {
    let fail = true;
    harness = await renderScreen({
      permissions: ['party:read'],
      routes: {
        [`GET ${PATH}`]: () => json(200, { patient: LAYLA }),
        [`GET ${PATH}/tooth-notes`]: () => (fail ? json(500) : json(200, { notes: [{ id: '0190f000-0000-7000-8000-0000000000ff', partyId: ID, noteText: 'Crown', toothNumbers: [16], manualOffsetX: null, manualOffsetY: null, createdAt: '2026-01-01T00:00:00Z', updatedAt: '2026-01-01T00:00:00Z' }] })),
      },
      Screen: PatientRecordScreen,
      routeId: 'patients',
      path: `/patients/${ID}`,
      detailId: ID,
      shownTestId: 'patient-record',
    });
    const failure = await screen.findByTestId('tooth-notes-error');
    expect(failure.textContent).toContain('Could not load the tooth notes');
    fail = false;
    fireEvent.click(within(failure).getByRole('button'));
    expect(await screen.findByTestId('tooth-note-card')).toBeTruthy();
    expect(screen.queryByTestId('tooth-notes-error')).toBeNull();
  });

  it('does not show another patient’s answer as this record', async () => {
    harness = await renderScreen({
      permissions: ['party:read'],
      routes: { [`GET ${PATH}`]: () => json(200, { patient: { ...LAYLA, partyId: '0190f000-0000-7000-8000-000000000002' } }) },
      Screen: PatientRecordScreen,
      routeId: 'patients',
      path: `/patients/${ID}`,
      detailId: ID,
      shownTestId: 'patient-error',
    });
    expect(screen.getByTestId('patient-error').textContent).toContain('Could not load patient');
  });
});

describe('the clinical description', () => {
  it('saves the text alone when the field is left changed (never the age or the conditions)', async () => {
    await openRecord({ [`PATCH ${PATH}`]: () => json(200, { patient: { ...LAYLA, description: 'Bleeding gums' } }) });
    const text = screen.getByTestId('patient-description-text');
    fireEvent.change(text, { target: { value: 'Bleeding gums' } });
    fireEvent.blur(text);
    await waitFor(() => expect(harness?.service.requestsTo(`PATCH ${PATH}`)).toHaveLength(1));
    expect(harness?.service.requestsTo(`PATCH ${PATH}`)[0]?.body).toEqual({ description: 'Bleeding gums' });
  });
});

describe('deleting a patient', () => {
  it('asks first, then deletes and returns to the patients', async () => {
    const form = await openRecord({ [`DELETE ${PATH}`]: () => json(204) });
    fireEvent.click(within(form).getByTestId('patient-delete'));
    expect(harness?.service.requestsTo(`DELETE ${PATH}`)).toEqual([]);
    expect(screen.getByTestId('patient-delete-confirm').textContent).toContain('Layla Haddad will be removed');
    fireEvent.click(screen.getByTestId('patient-delete-confirmed'));
    await waitFor(() => expect(harness?.navigate).toHaveBeenCalledWith('/patients'));
    expect(harness?.service.requestsTo(`DELETE ${PATH}`)).toHaveLength(1);
  });

  it.each([
    ['DENTAL_VISIT_IN_PROGRESS', 'visit in progress'],
    ['PATIENT_HAS_HISTORY', 'treatments or payments'],
    ['SOMETHING_ELSE', 'Could not delete patient'],
  ])('explains a refusal with %s', async (code, text) => {
    const form = await openRecord({ [`DELETE ${PATH}`]: () => json(409, { code, message: 'refused' }) });
    fireEvent.click(within(form).getByTestId('patient-delete'));
    fireEvent.click(screen.getByTestId('patient-delete-confirmed'));
    expect((await within(form).findByTestId('patient-edit-error')).textContent).toContain(text);
    expect(harness?.navigate).not.toHaveBeenCalled();
  });
});
