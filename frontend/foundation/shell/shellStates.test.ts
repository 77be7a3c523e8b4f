// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { consumeLoginIntent, requestLoginAtNextStart } from './bootIntent';
import { connectivityOf } from './connectivityState';
import { configurationUsable, permissionsUsable, type WorkspaceReadiness } from './usableWorkspace';

describe('login intent', () => {
  afterEach(() => sessionStorage.clear());

  it('is consumed once from session storage', () => {
    requestLoginAtNextStart();
    expect(consumeLoginIntent()).toBe(true);
    expect(consumeLoginIntent()).toBe(false);
  });

  it('is consumed once from the root attribute', () => {
    document.documentElement.setAttribute('data-n6-dental-login-requested', 'true');
    expect(consumeLoginIntent()).toBe(true);
    expect(document.documentElement.hasAttribute('data-n6-dental-login-requested')).toBe(false);
    expect(consumeLoginIntent()).toBe(false);
  });
});

describe('connectivity', () => {
  it.each<[boolean, boolean, boolean, string]>([
    [false, true, true, 'offline'],
    [true, true, true, 'sync_failed'],
    [true, false, true, 'syncing'],
    [true, false, false, 'online'],
  ])('online %s, failed %s, syncing %s reads %s', (online, failed, syncing, expected) => {
    expect(connectivityOf(online, { failed, syncing, pendingCount: 0 })).toBe(expected);
  });
});

describe('usable workspace', () => {
  const base: WorkspaceReadiness = {
    selectedTenantId: 't1',
    permissionsReady: false,
    configurationReady: false,
    configuration: { 'locale.code': 'ar' },
    permissionsLastReadyTenantId: null,
    configurationLastReadyTenantId: null,
  };

  it.each<[string, Partial<WorkspaceReadiness>, boolean, boolean]>([
    ['nothing ready yet', {}, false, false],
    ['both ready', { permissionsReady: true, configurationReady: true }, true, true],
    ['refreshing after being ready for this tenant', { permissionsLastReadyTenantId: 't1', configurationLastReadyTenantId: 't1' }, true, true],
    ['refreshing after being ready for another tenant', { permissionsLastReadyTenantId: 't0', configurationLastReadyTenantId: 't0' }, false, false],
    ['ready but with an empty configuration', { permissionsReady: true, configurationReady: true, configuration: {} }, true, false],
    ['no tenant selected', { selectedTenantId: null, permissionsReady: true, configurationReady: true }, false, false],
  ])('%s: permissions usable %s, configuration usable %s', (_case, overrides, permissions, configuration) => {
    const workspace = { ...base, ...overrides };
    expect(permissionsUsable(workspace)).toBe(permissions);
    expect(configurationUsable(workspace)).toBe(configuration);
  });
});
