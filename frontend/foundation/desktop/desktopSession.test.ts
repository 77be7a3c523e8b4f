// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { clearDesktopSession, clearDesktopSessionIfCurrent, hydrateDesktopSession, readReadableCookie, runtimeDescriptor } from './desktopSession';
import { createFakeSessionEpoch, installFakeHostBridge, removeFakeHostBridge } from './fakeHostBridge';
import { readableCookieSnapshot, replaceReadableCookies } from './readableCookies';

afterEach(() => {
  removeFakeHostBridge();
  replaceReadableCookies({});
});

describe('hydrateDesktopSession', () => {
  it('replaces the readable cookie map from the session status, skipping empty names and values', async () => {
    replaceReadableCookies({ stale: 'x' });
    const host = installFakeHostBridge({
      session_status: () => ({
        hasSession: true,
        hasCsrf: true,
        readableCookies: { orvane_csrf: 'token-1', empty: '', '': 'nameless', other: 'v' },
      }),
    });
    const status = await hydrateDesktopSession();
    expect(host.commandNames()).toEqual(['session_status']);
    expect(status?.hasSession).toBe(true);
    expect(readableCookieSnapshot()).toEqual({ orvane_csrf: 'token-1', other: 'v' });
    expect(readReadableCookie('orvane_csrf')).toBe('token-1');
  });

  it('leaves the map empty when the status carries no readable cookies', async () => {
    replaceReadableCookies({ orvane_csrf: 'old' });
    installFakeHostBridge({ session_status: () => ({ hasSession: false, hasCsrf: false }) });
    await hydrateDesktopSession();
    expect(readableCookieSnapshot()).toEqual({});
  });

  it.each([
    ['the host refuses the command', () => Promise.reject('boom')],
    ['the result is not a session status', () => 'nonsense'],
  ])('fails when %s', async (_case, handler) => {
    installFakeHostBridge({ session_status: handler });
    await expect(hydrateDesktopSession()).rejects.toThrow();
  });

  it('fails when no host bridge is present', async () => {
    await expect(hydrateDesktopSession()).rejects.toThrow('DESKTOP_BRIDGE_UNAVAILABLE');
  });
});

describe('clearDesktopSession', () => {
  it('empties the map, then clears the session and disconnects realtime even when the first command fails', async () => {
    replaceReadableCookies({ orvane_csrf: 'token' });
    const host = installFakeHostBridge({
      session_clear: () => Promise.reject('clear failed'),
      realtime_disconnect: () => null,
    });
    await expect(clearDesktopSession()).resolves.toBeUndefined();
    expect(readableCookieSnapshot()).toEqual({});
    expect(host.commandNames()).toEqual(['session_clear', 'realtime_disconnect']);
  });

  it('swallows a failing disconnect', async () => {
    const host = installFakeHostBridge({ session_clear: () => null });
    await expect(clearDesktopSession()).resolves.toBeUndefined();
    expect(host.commandNames()).toEqual(['session_clear', 'realtime_disconnect']);
  });
});

describe('clearDesktopSessionIfCurrent', () => {
  it.each([
    ['the host cleared the session', () => true, true],
    ['a host before epochs answers null', () => null, true],
    ['the clear fails', () => Promise.reject('clear failed'), true],
  ])('signs out when %s: empties the map and disconnects realtime', async (_case, answer, expected) => {
    replaceReadableCookies({ orvane_csrf: 'token' });
    const host = installFakeHostBridge({ session_clear: answer, realtime_disconnect: () => null });
    await expect(clearDesktopSessionIfCurrent(3)).resolves.toBe(expected);
    expect(host.calls).toEqual([
      { command: 'session_clear', args: { sessionEpoch: 3 } },
      { command: 'realtime_disconnect', args: undefined },
    ]);
    expect(readableCookieSnapshot()).toEqual({});
  });

  it('touches nothing when the host kept a newer session', async () => {
    replaceReadableCookies({ orvane_csrf: 'newer-token' });
    const host = installFakeHostBridge({ session_clear: () => false, realtime_disconnect: () => null });
    await expect(clearDesktopSessionIfCurrent(3)).resolves.toBe(false);
    expect(host.commandNames()).toEqual(['session_clear']);
    expect(readableCookieSnapshot()).toEqual({ orvane_csrf: 'newer-token' });
  });
});

describe('fake session epoch', () => {
  it('answers session_clear the way the host does', () => {
    const epoch = createFakeSessionEpoch(1);
    expect(epoch.clear({ sessionEpoch: 1 })).toBe(true);
    expect(epoch.clear({ sessionEpoch: 1 })).toBe(true);
    expect(epoch.advance()).toBe(2);
    expect(epoch.cleared).toBe(false);
    expect(epoch.clear({ sessionEpoch: 1 })).toBe(false);
    expect(epoch.cleared).toBe(false);
    expect(epoch.clear(undefined)).toBeNull();
    expect(epoch).toMatchObject({ current: 2, cleared: true });
  });
});

describe('runtimeDescriptor', () => {
  it('describes the desktop runtime', () => {
    expect(runtimeDescriptor()).toEqual({
      runtime: 'desktop',
      serviceWorker: false,
      remoteBuildProbe: false,
      nativeApiTransport: true,
      nativeRealtime: true,
      desktopTenantBootstrap: true,
      desktopLegacyBootstrap: false,
    });
  });
});
