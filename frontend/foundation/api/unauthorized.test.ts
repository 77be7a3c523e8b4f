// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeHostBridge, removeFakeHostBridge } from '../desktop/fakeHostBridge';
import { dispatchUnauthorized, subscribeToUnauthorized } from './unauthorized';

afterEach(() => removeFakeHostBridge());

describe('subscribeToUnauthorized', () => {
  it('reports the window event and the host event until stopped', async () => {
    const host = installFakeHostBridge({});
    const handler = vi.fn();
    const stop = subscribeToUnauthorized(handler);
    await new Promise((resolve) => setTimeout(resolve, 0));
    dispatchUnauthorized({ route: '/v1/x', method: 'GET', requestId: 'r' });
    host.emit('n6:auth-unauthorized');
    expect(handler.mock.calls).toEqual([['client'], ['host']]);
    stop();
    dispatchUnauthorized({ route: '/v1/x', method: 'GET', requestId: 'r' });
    host.emit('n6:auth-unauthorized');
    expect(handler).toHaveBeenCalledTimes(2);
  });
});
