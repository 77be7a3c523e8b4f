// @vitest-environment jsdom
import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { loadCatalogue } from '../../foundation/i18n/catalogues';
import { json } from '../../foundation/session/fakeClinicService';
import { renderSettings, stopSettings, type Harness } from './fakeSettingsHarness';

let harness: Harness | undefined;

beforeAll(async () => {
  await Promise.all([loadCatalogue('en'), loadCatalogue('ar')]);
});

afterEach(() => {
  cleanup();
  stopSettings(harness);
  harness = undefined;
  vi.restoreAllMocks();
});

function goOffline(): void {
  vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(false);
  act(() => {
    window.dispatchEvent(new Event('offline'));
  });
}

describe('settings areas by permission', () => {
  it('shows a reader of the configuration the clinic details read-only, without the team', async () => {
    harness = await renderSettings({
      permissions: ['tenant:read', 'configuration:read'],
      routes: { 'GET /v1/tenant/profile': () => json(200, { displayName: 'Smile Clinic', phone: null, city: 'Nablus', region: '' }) },
    });
    expect(screen.getByTestId('settings-area-tabs')).toBeTruthy();
    fireEvent.click(screen.getByTestId('settings-area-clinic'));
    expect(screen.getByTestId('settings-section-general')).toBeTruthy();
    expect(screen.queryByTestId('settings-section-team')).toBeNull();
    const rows = await screen.findByTestId('settings-clinic-readonly');
    expect(within(rows).getAllByRole('definition').map((cell) => cell.textContent)).toEqual(['Smile Clinic', '—', 'Nablus', '—']);
    expect(screen.queryByTestId('settings-clinic-form')).toBeNull();
  });

  it('shows the user area alone, as a heading, to a user without clinic settings', async () => {
    harness = await renderSettings({ permissions: ['tenant:read'] });
    expect(screen.queryByTestId('settings-area-tabs')).toBeNull();
    expect(screen.getByText('User settings', { selector: '.n6-settings-area-heading' })).toBeTruthy();
    expect(screen.getByTestId('settings-profile-name').textContent).toBe('Dana Owner');
  });
});

describe('clinic details', () => {
  it('saves the identity trimmed, blank fields as nothing', async () => {
    harness = await renderSettings({
      permissions: ['tenant:read', 'configuration:manage'],
      routes: {
        'GET /v1/tenant/profile': () => json(200, { displayName: 'Smile Clinic', phone: '059', city: null, region: null }),
        'PATCH /v1/tenant/profile': (request) => json(200, request.body),
      },
    });
    fireEvent.click(screen.getByTestId('settings-area-clinic'));
    const name = await screen.findByTestId('settings-clinic-displayName');
    fireEvent.change(name, { target: { value: '  Bright Smile  ' } });
    fireEvent.change(screen.getByTestId('settings-clinic-phone'), { target: { value: '   ' } });
    fireEvent.change(screen.getByTestId('settings-clinic-city'), { target: { value: ' Jenin ' } });
    fireEvent.click(screen.getByTestId('settings-clinic-save'));
    expect((await screen.findByTestId('settings-status-clinic')).textContent).toBe('Saved');
    expect(harness.service.requestsTo('PATCH /v1/tenant/profile')[0]?.body).toEqual({ displayName: 'Bright Smile', phone: null, city: 'Jenin', region: null });
    fireEvent.change(name, { target: { value: '  ' } });
    expect((screen.getByTestId('settings-clinic-save') as HTMLButtonElement).disabled).toBe(true);
  });
});

describe('user settings', () => {
  it('lists recent sign-ins with today and yesterday in the clinic’s zone', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2024-05-02T10:00:00Z'));
    harness = await renderSettings({
      permissions: ['tenant:read'],
      configuration: { 'locale.timezone': 'Europe/Istanbul' },
      routes: {
        'GET /v1/auth/login-history': () =>
          json(200, {
            entries: [
              { id: 'a', loggedInAt: '2024-05-01T23:30:00Z', deviceType: 'desktop', os: 'Linux', browser: 'N6 Dental', deviceLabel: 'N6 Dental · Linux' },
              { id: 'b', loggedInAt: '2024-05-01T08:00:00Z', deviceType: 'mobile', os: '', browser: '', deviceLabel: '' },
            ],
          }),
      },
    });
    const list = await screen.findByTestId('settings-sign-ins');
    expect(within(list).getAllByRole('listitem').map((row) => row.textContent)).toEqual([
      'N6 Dental · LinuxToday, 2:30 AM',
      'PhoneYesterday, 11:00 AM',
    ]);
    vi.useRealTimers();
  });

  it('signs out other devices and tells so', async () => {
    harness = await renderSettings({ permissions: ['tenant:read'], routes: { 'POST /v1/auth/sessions/revoke-others': () => json(200, { revoked: 2 }) } });
    fireEvent.click(screen.getByTestId('settings-sign-out-others'));
    expect((await screen.findByTestId('settings-status-user')).textContent).toBe('Signed out of other devices.');
    harness.service.routes.set('POST /v1/auth/sessions/revoke-others', () => json(500, { code: 'INTERNAL_ERROR' }));
    fireEvent.click(screen.getByTestId('settings-sign-out-others'));
    await waitFor(() => expect(screen.getByTestId('settings-status-user').textContent).toBe('Could not update sessions. Try again.'));
  });

  it('signs out every device, this one too, after the local clean-up', async () => {
    harness = await renderSettings({ permissions: ['tenant:read'], routes: { 'POST /v1/auth/sessions/revoke-all': () => json(200, { revoked: 3 }) } });
    fireEvent.click(screen.getByTestId('settings-sign-out-all'));
    await screen.findByTestId('signed-out');
    expect(harness.service.requestsTo('POST /v1/auth/sessions/revoke-all')).toHaveLength(1);
    expect(harness.runtime.runLogoutCleanup).toHaveBeenCalledTimes(1);
    expect(harness.service.requestsTo('POST /v1/auth/logout')).toHaveLength(1);
  });

  it('shows the retained operations before signing out, and signs out from that notice', async () => {
    harness = await renderSettings({
      permissions: ['tenant:read'],
      logoutNotice: {
        clearedReferenceData: true,
        clearedCache: true,
        pendingOperationsRetained: 2,
        requiresExplicitAcknowledgement: true,
        message: '2 offline operation(s) are encrypted on this device and will sync after you sign in and unlock it again.',
      },
    });
    fireEvent.click(screen.getByTestId('settings-sign-out-button'));
    const notice = await screen.findByTestId('sign-out-notice');
    expect(notice.textContent).toContain('2 offline operation(s) are encrypted on this device');
    expect(harness.service.requestsTo('POST /v1/auth/logout')).toHaveLength(0);
    fireEvent.click(within(notice).getByRole('button', { name: 'Sign out now' }));
    await screen.findByTestId('signed-out');
    expect(harness.runtime.acknowledgeLogoutNotice).toHaveBeenCalled();
  });

  it('switches to another organisation and returns to the start', async () => {
    harness = await renderSettings({ permissions: ['tenant:read'], memberships: 2 });
    const organisations = await screen.findByTestId('settings-organisations');
    expect(within(organisations).getByText('Current')).toBeTruthy();
    fireEvent.click(within(organisations).getByRole('button', { name: 'Switch' }));
    expect(harness.controller.store.get().selectedTenantId).toBe('22222222-2222-4222-8222-222222222222');
    expect(harness.navigate).toHaveBeenCalledWith('/');
  });

  it('changes the language through the user’s preference and refreshes the configuration', async () => {
    let code = 'en';
    harness = await renderSettings({
      permissions: ['tenant:read'],
      routes: {
        'PUT /v1/tenant/preferences': (request) => {
          code = (request.body as { overrides: Record<string, string> }).overrides['locale.code'] ?? code;
          return json(200, { overrides: {} });
        },
        'GET /v1/tenant/configuration': () => json(200, { values: { 'features.modules.dentalClinical': true, 'locale.code': code }, versionNumber: 1 }),
      },
    });
    fireEvent.click(screen.getByTestId('settings-language-ar'));
    expect((await screen.findByTestId('settings-language-updated')).textContent).toBe('تم تحديث اللغة');
    expect(harness.service.requestsTo('PUT /v1/tenant/preferences')[0]?.body).toEqual({ overrides: { 'locale.code': 'ar', 'locale.direction': 'rtl' } });
  });
});

describe('offline', () => {
  it('says so, and offers nothing that needs the service', async () => {
    harness = await renderSettings({ permissions: ['tenant:read', 'tenant:manage-permissions'], memberships: 2 });
    goOffline();
    expect(screen.getByTestId('settings-offline').textContent).toBe('Offline — settings that need the server are unavailable');
    expect(within(screen.getByTestId('settings-recent-sign-ins')).getByTestId('settings-unavailable-offline')).toBeTruthy();
    for (const id of ['settings-sign-out-others', 'settings-sign-out-all', 'settings-language-ar', 'settings-switch-22222222-2222-4222-8222-222222222222']) {
      expect((screen.getByTestId(id) as HTMLButtonElement).disabled).toBe(true);
    }
  });
});
