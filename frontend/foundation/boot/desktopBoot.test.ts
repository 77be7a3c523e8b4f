// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BOOT_FAILURE_TEXT, runDesktopBoot } from './desktopBoot';
import { installFakeHostBridge, removeFakeHostBridge } from '../desktop/fakeHostBridge';
import { readableCookieSnapshot, replaceReadableCookies } from '../desktop/readableCookies';

function statusLine(): string {
  return document.getElementById('n6-desktop-boot-status')?.textContent ?? '';
}

beforeEach(() => {
  document.body.innerHTML = '<main id="n6-desktop-boot"><p id="n6-desktop-boot-status" role="status"></p></main><div id="root"></div>';
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});

afterEach(() => {
  removeFakeHostBridge();
  replaceReadableCookies({});
  vi.restoreAllMocks();
});

describe('runDesktopBoot', () => {
  it('hydrates the session before loading the application', async () => {
    const order: string[] = [];
    installFakeHostBridge({
      session_status: () => {
        order.push('session_status');
        return { hasSession: true, hasCsrf: true, readableCookies: { orvane_csrf: 'c' } };
      },
    });
    const started = await runDesktopBoot(async () => {
      order.push('load');
      return { startApplication: async () => void order.push('start') };
    });
    expect(started).toBe(true);
    expect(order).toEqual(['session_status', 'load', 'start']);
    expect(readableCookieSnapshot()).toEqual({ orvane_csrf: 'c' });
    expect(statusLine()).toBe('');
  });

  it('shows the failure line and does not load the application when hydration fails', async () => {
    installFakeHostBridge({ session_status: () => Promise.reject('SESSION_STORE_UNAVAILABLE') });
    const load = vi.fn();
    expect(await runDesktopBoot(load)).toBe(false);
    expect(load).not.toHaveBeenCalled();
    expect(statusLine()).toBe(BOOT_FAILURE_TEXT);
  });

  it.each([
    ['loading the application code fails', () => Promise.reject(new Error('chunk failed'))],
    [
      'starting the application fails',
      async () => ({ startApplication: () => Promise.reject(new Error('Root element not found')) }),
    ],
  ])('shows the failure line when %s', async (_case, load) => {
    installFakeHostBridge({ session_status: () => ({ hasSession: false, hasCsrf: false }) });
    expect(await runDesktopBoot(load)).toBe(false);
    expect(statusLine()).toBe('تعذّر فتح التطبيق. أعد المحاولة.');
  });
});
