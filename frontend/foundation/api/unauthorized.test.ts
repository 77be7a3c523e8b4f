// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeHostBridge, removeFakeHostBridge } from '../desktop/fakeHostBridge';
import { dispatchUnauthorized, subscribeToUnauthorized } from './unauthorized';
import { AUTH_UNAUTHORIZED_EVENT } from '../events/windowEvents';

afterEach(() => removeFakeHostBridge());

describe('subscribeToUnauthorized', () => {
  it('reports the window event and the host event until stopped', async () => {
    const host = installFakeHostBridge({});
    const handler = vi.fn();
    const stop = subscribeToUnauthorized(handler);
    await new Promise((resolve) => setTimeout(resolve, 0));
    dispatchUnauthorized({ route: '/v1/x', method: 'GET', requestId: 'r' });
    host.emit('n6:auth-unauthorized');
    expect(handler.mock.calls).toEqual([[{ source: 'client' }], [{ source: 'host' }]]);
    stop();
    dispatchUnauthorized({ route: '/v1/x', method: 'GET', requestId: 'r' });
    host.emit('n6:auth-unauthorized');
    expect(handler).toHaveBeenCalledTimes(2);
  });

  it.each([
    ['an epoch', { sessionEpoch: 4 }, 4],
    ['epoch 0', { sessionEpoch: 0 }, 0],
    ['nothing', undefined, undefined],
    ['null', null, undefined],
    ['an epoch that is not a whole number', { sessionEpoch: 1.5 }, undefined],
    ['a negative epoch', { sessionEpoch: -1 }, undefined],
    ['an epoch given as text', { sessionEpoch: '4' }, undefined],
  ])('passes on the session epoch when the payloads carry %s', async (_case, payload, expected) => {
    const host = installFakeHostBridge({});
    const handler = vi.fn();
    const stop = subscribeToUnauthorized(handler);
    await new Promise((resolve) => setTimeout(resolve, 0));
    window.dispatchEvent(new CustomEvent(AUTH_UNAUTHORIZED_EVENT, { detail: { route: '/v1/x', method: 'GET', requestId: 'r', ...payload } }));
    host.emit('n6:auth-unauthorized', payload);
    stop();
    const signals = handler.mock.calls.map(([signal]) => signal as { source: string; sessionEpoch?: number });
    expect(signals.map((signal) => signal.source)).toEqual(['client', 'host']);
    expect(signals.map((signal) => signal.sessionEpoch)).toEqual([expected, expected]);
    expect(signals.every((signal) => expected !== undefined || !('sessionEpoch' in signal))).toBe(true);
  });
});
