// @vitest-environment jsdom
import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { loadCatalogue } from '../../../foundation/i18n/catalogues';
import { json, type FakeRouteHandler } from '../../../foundation/session/fakeClinicService';
import { buildLocalScopeKey } from '../../../offline/scopeKey';
import { fakeRuntime, OWNER_ID, renderScreen, stopScreen, TENANT, type Harness } from '../../../foundation/shell/fakeScreenHarness';
import { clearActiveCryptoKey } from '../../../offline/keys/activeKey';
import type { LocalDatabase } from '../../../offline/localDatabase';
import type { LocalDatabaseHandle } from '../../../offline/localDatabaseHandle';
import { upsertLocalEntity } from '../../../offline/pending/localEntities';
import { activateScopeKey, openScopedDatabase } from '../../../offline/pending/testPendingEnvironment';
import type { DentalReplicaValue } from '../../../offline/replica/replicaContext';
import type { SyncEngineValue } from '../../../offline/sync/syncEngineContext';
import { ensureScopeMeta } from '../../../offline/scopeMeta';
import PatientsScreen from './PatientsScreen';

const MANAGE = ['party:read', 'party:manage'];
const LAYLA = { partyId: '0190f000-0000-7000-8000-000000000001', name: 'Layla Haddad', phone: '0599123456', age: 34, gender: 'female', conditionNames: ['Asthma', 'Diabetes'] };
const OMAR = { partyId: '0190f000-0000-7000-8000-000000000002', name: 'Omar Nasser', phone: null, age: null, gender: null, conditionNames: [] };

let harness: Harness | undefined;
let db: LocalDatabase | undefined;

beforeAll(async () => {
  await Promise.all([loadCatalogue('en'), loadCatalogue('ar')]);
});

afterEach(() => {
  cleanup();
  stopScreen(harness);
  harness = undefined;
  clearActiveCryptoKey();
  db?.close();
  db = undefined;
  vi.restoreAllMocks();
  vi.useRealTimers();
});

function goOffline(): void {
  vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(false);
  act(() => {
    window.dispatchEvent(new Event('offline'));
  });
}

function listAnswer(patients: object[]) {
  return json(200, { patients, total: patients.length, offset: 0, limit: 50 });
}

function detailOf(summary: typeof LAYLA | typeof OMAR) {
  return { ...summary, description: '', conditions: [], treatments: [], treatedToothIds: [], financialSummary: null };
}

async function showPatients(permissions: string[], routes: Record<string, FakeRouteHandler>, extra: Partial<Parameters<typeof renderScreen>[0]> = {}) {
  harness = await renderScreen({ permissions, routes, Screen: PatientsScreen, routeId: 'patients', path: '/patients', shownTestId: 'patients-screen', ...extra });
  return harness;
}

const cardNames = () => screen.getAllByTestId('patient-card-name').map((name) => name.textContent);

describe('the patient grid online', () => {
  it('shows each patient as a card and searches 250 ms after the last keystroke', async () => {
    const { service } = await showPatients(MANAGE, {
      'GET /v1/tenant/dental/patients': (request) => listAnswer(request.query.get('q') === 'lay' ? [LAYLA] : [LAYLA, OMAR]),
    });
    await screen.findByTestId('patients-grid');
    const [layla, omar] = screen.getAllByTestId('patient-card');
    expect(layla?.textContent).toContain('34 years');
    expect(layla?.textContent).toContain('2 Conditions');
    expect(within(layla as HTMLElement).getByTestId('patient-card-phone').textContent).toBe('0599123456');
    expect(within(omar as HTMLElement).getByTestId('patient-card-phone').textContent).toBe('—');
    expect(omar?.textContent).not.toContain('years');
    expect(service.requestsTo('GET /v1/tenant/dental/patients')[0]?.query.toString()).toBe('offset=0&limit=50');

    fireEvent.change(screen.getByTestId('patients-search'), { target: { value: '  la' } });
    fireEvent.change(screen.getByTestId('patients-search'), { target: { value: '  lay ' } });
    await waitFor(() => expect(cardNames()).toEqual(['Layla Haddad']));
    expect(service.requestsTo('GET /v1/tenant/dental/patients').map((request) => request.query.get('q'))).toEqual([null, 'lay']);
    fireEvent.click(screen.getByTestId('patient-card'));
    expect(harness?.navigate).toHaveBeenCalledWith(`/patients/${LAYLA.partyId}`);
  });

  it.each([
    ['no patients and no search: the empty state with the first-patient action', MANAGE, listAnswer([]), 'patients-empty', true],
    ['no patients for a reader: the empty state without an action', ['party:read'], listAnswer([]), 'patients-empty', false],
    ['a failed read: the load-failure panel with retry', MANAGE, json(500, { code: 'INTERNAL' }), 'patients-error', false],
    ['a 403: the module-disabled text', MANAGE, json(403, { code: 'FORBIDDEN' }), 'patients-error', false],
  ])('shows %s', async (_case, permissions, answer, testId, action) => {
    await showPatients(permissions, { 'GET /v1/tenant/dental/patients': () => answer });
    const state = await screen.findByTestId(testId);
    expect(within(state).queryByTestId('patients-add-first') !== null).toBe(action);
    if (testId === 'patients-error') expect(state.textContent).toMatch(answer.status === 403 ? /not enabled/ : /Could not load patients/);
  });

  it('shows "No matching patients" for a search without matches', async () => {
    await showPatients(MANAGE, { 'GET /v1/tenant/dental/patients': (request) => listAnswer(request.query.get('q') ? [] : [OMAR]) });
    await screen.findByTestId('patients-grid');
    fireEvent.change(screen.getByTestId('patients-search'), { target: { value: 'zz' } });
    expect((await screen.findByTestId('patients-no-matches')).textContent).toContain('Try a different name or phone number.');
  });

  it.each([
    ['without party:read', ['tenant:read'], {}, 'You cannot view patients'],
    ['with the clinical module off', ['party:read'], { 'features.modules.dentalClinical': false }, 'not enabled for this business template'],
  ])('refuses the screen %s', async (_case, permissions, configuration, text) => {
    harness = await renderScreen({ permissions, configuration, Screen: PatientsScreen, routeId: 'patients', path: '/patients', shownTestId: 'dental-denied' });
    expect(screen.getByTestId('dental-denied').textContent).toContain(text);
  });
});

describe('adding a patient online', () => {
  async function openDialog(create: FakeRouteHandler) {
    const shown = await showPatients(MANAGE, { 'GET /v1/tenant/dental/patients': () => listAnswer([OMAR]), 'POST /v1/tenant/dental/patients': create });
    await screen.findByTestId('patients-grid');
    fireEvent.click(screen.getByTestId('patients-add'));
    return { shown, dialog: screen.getByTestId('add-patient-dialog') };
  }

  it('checks the name and the age, then posts the patient with an id made here and opens it', async () => {
    const { shown, dialog } = await openDialog((request) => json(201, { patient: detailOf({ ...LAYLA, partyId: (request.body as { id: string }).id }) }));
    fireEvent.change(within(dialog).getByTestId('patient-age'), { target: { value: '١٥١' } });
    expect((within(dialog).getByTestId('patient-age') as HTMLInputElement).value).toBe('151');
    fireEvent.click(within(dialog).getByTestId('add-patient-save'));
    expect(within(dialog).getByTestId('patient-name-error').textContent).toBe('This field is required');
    expect(within(dialog).getByTestId('patient-age-error').textContent).toBe('Enter a valid value');
    expect(shown.service.requestsTo('POST /v1/tenant/dental/patients')).toEqual([]);

    fireEvent.change(within(dialog).getByTestId('patient-name'), { target: { value: '  Layla Haddad ' } });
    fireEvent.change(within(dialog).getByTestId('patient-age'), { target: { value: '٣٤' } });
    fireEvent.change(within(dialog).getByTestId('patient-phone'), { target: { value: '+٠٥٩٩-123-4567890123' } });
    fireEvent.change(within(dialog).getByTestId('patient-gender'), { target: { value: 'female' } });
    fireEvent.click(within(dialog).getByTestId('patient-condition-add'));
    const draft = within(dialog).getByTestId('patient-condition-draft');
    fireEvent.change(draft, { target: { value: 'ab' } });
    fireEvent.keyDown(draft, { key: 'Enter' });
    expect(within(dialog).getByTestId('patient-condition-draft')).toBeTruthy();
    fireEvent.change(draft, { target: { value: '  Penicillin   allergy ' } });
    fireEvent.keyDown(draft, { key: 'Enter' });
    fireEvent.click(within(dialog).getByTestId('add-patient-save'));

    await waitFor(() => expect(shown.navigate).toHaveBeenCalled());
    const [sent] = shown.service.requestsTo('POST /v1/tenant/dental/patients');
    const body = sent?.body as Record<string, unknown>;
    expect(body).toEqual({ id: expect.stringMatching(/^[0-9a-f-]{36}$/), name: 'Layla Haddad', age: 34, phone: '059912345678901', gender: 'female', conditions: ['Penicillin allergy'], description: '' });
    expect(shown.navigate).toHaveBeenCalledWith(`/patients/${String(body.id)}`);
  });

  it.each([
    ['a server failure', json(503), 'Cannot reach the server'],
    ['a refusal', json(409, { code: 'CONFLICT' }), 'Could not save patient'],
  ])('keeps the dialog open with what was typed after %s', async (_case, answer, text) => {
    const { dialog } = await openDialog(() => answer);
    fireEvent.change(within(dialog).getByTestId('patient-name'), { target: { value: 'Sara' } });
    fireEvent.change(within(dialog).getByTestId('patient-age'), { target: { value: '20' } });
    fireEvent.click(within(dialog).getByTestId('add-patient-save'));
    expect((await within(dialog).findByTestId('add-patient-error')).textContent).toContain(text);
    expect((within(dialog).getByTestId('patient-name') as HTMLInputElement).value).toBe('Sara');
  });
});

describe('the patient grid offline', () => {
  const scopeKey = buildLocalScopeKey(TENANT, OWNER_ID);

  function replica(bootstrapComplete: boolean): DentalReplicaValue {
    return { state: 'READY', bootstrapComplete, lastSyncAt: '2026-05-01T08:00:00.000Z', lastError: null, promote: vi.fn(), runDentalSync: vi.fn(), notifyRemoteChange: vi.fn() };
  }

  async function offlineDevice(bootstrapComplete: boolean) {
    db = await openScopedDatabase();
    await ensureScopeMeta(db, scopeKey);
    await db.scopeMeta.update(scopeKey, { dentalBootstrapComplete: bootstrapComplete, dentalLastSyncAt: '2026-05-01T08:00:00.000Z' });
    await activateScopeKey(scopeKey);
    const local = db;
    await upsertLocalEntity({ database: local, scopeKey }, 'dentalPatients', 'patient', OMAR.partyId, OMAR);
    const runtime = { ...fakeRuntime(null), handle: { database: () => local } as unknown as LocalDatabaseHandle, scopeKey };
    const syncEngine = { newWritesEnabled: true } as SyncEngineValue;
    return { runtime, replica: replica(bootstrapComplete), syncEngine };
  }

  it('reads the replica, shows when it last synced, and adds a patient shown at once with "Pending sync"', async () => {
    const device = await offlineDevice(true);
    const shown = await showPatients(MANAGE, {}, device);
    await waitFor(() => expect(cardNames()).toEqual(['Omar Nasser']));
    expect(screen.queryByTestId('dental-last-sync')).toBeNull();
    goOffline();
    expect(screen.getByTestId('dental-last-sync').textContent).toMatch(/^Last sync: .*2026/);

    fireEvent.click(screen.getByTestId('patients-add'));
    const dialog = screen.getByTestId('add-patient-dialog');
    fireEvent.change(within(dialog).getByTestId('patient-name'), { target: { value: 'Amal Saleh' } });
    fireEvent.change(within(dialog).getByTestId('patient-age'), { target: { value: '29' } });
    fireEvent.click(within(dialog).getByTestId('add-patient-save'));
    await waitFor(() => expect(shown.navigate).toHaveBeenCalledWith(expect.stringMatching(/^\/patients\//)));
    expect(shown.service.requestsTo('POST /v1/tenant/dental/patients')).toEqual([]);
    await waitFor(() => expect(cardNames()).toEqual(['Amal Saleh', 'Omar Nasser']));
    const amal = screen.getAllByTestId('patient-card')[0] as HTMLElement;
    await waitFor(() => expect(within(amal).queryByTestId('dental-pending-sync')).not.toBeNull());
    expect(within(screen.getAllByTestId('patient-card')[1] as HTMLElement).queryByTestId('dental-pending-sync')).toBeNull();
  });

  it('shows the offline panel, not an error, on a device that never synchronised', async () => {
    const device = await offlineDevice(false);
    await showPatients(MANAGE, { 'GET /v1/tenant/dental/patients': () => json(503) }, device);
    await screen.findByTestId('patients-error');
    goOffline();
    expect((await screen.findByTestId('dental-offline-not-synced')).textContent).toContain('Not a failure');
    await act(async () => undefined);
    expect(screen.queryByTestId('patients-error')).toBeNull();
  });
});
