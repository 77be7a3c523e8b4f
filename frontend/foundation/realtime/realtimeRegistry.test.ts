// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeHostBridge, removeFakeHostBridge, type FakeHostBridge } from '../desktop/fakeHostBridge';
import type { RealtimeMessage } from './realtimeMessages';
import { createRealtimeRegistry, type RealtimeRegistry, type RealtimeRegistryOptions } from './realtimeRegistry';
import { AUTH_UNAUTHORIZED_EVENT, REALTIME_CLOSE_EVENT, REALTIME_OPEN_EVENT, type RealtimeCloseDetail } from '../events/windowEvents';

const TENANT = '0190a000-0000-7000-8000-00000000000a';
const OTHER_TENANT = '0190a000-0000-7000-8000-00000000000b';

function updateMessage(tenantId: string, resourceType = 'configuration'): RealtimeMessage {
  return {
    kind: 'update',
    messageId: '0190c000-0000-7000-8000-000000000001',
    occurredAt: '2025-01-01T10:00:00.000Z',
    tenantId,
    resourceType,
    requiredPermission: 'configuration:read',
  } as RealtimeMessage;
}

let host: FakeHostBridge;
let connectAnswer: () => unknown;
let registry: RealtimeRegistry;
let online: boolean;

function setUp(options: RealtimeRegistryOptions = {}) {
  let counter = 0;
  connectAnswer = () => `rt-${++counter}`;
  host = installFakeHostBridge({
    realtime_connect: () => connectAnswer(),
    realtime_disconnect: () => null,
  });
  registry = createRealtimeRegistry({ isOnline: () => online, onSessionEnded: () => undefined, ...options });
}

const settle = () => vi.advanceTimersByTimeAsync(0);
const calls = (command: string) => host.calls.filter((call) => call.command === command);
const hostEvent = (payload: Record<string, unknown>) => host.emit('n6:realtime', { tenantId: TENANT, ...payload });

beforeEach(() => {
  vi.useFakeTimers();
  online = true;
});

afterEach(() => {
  registry.dispose();
  removeFakeHostBridge();
  vi.useRealTimers();
});

describe('realtime registry: reference counting', () => {
  it('shares one channel between holders and stops it, naming it, when the last lets go', async () => {
    setUp();
    const releaseFirst = registry.subscribe(TENANT, () => undefined);
    const releaseSecond = registry.subscribe(TENANT, () => undefined);
    await settle();
    expect(calls('realtime_connect')).toEqual([{ command: 'realtime_connect', args: { tenantId: TENANT } }]);

    releaseFirst();
    await settle();
    expect(calls('realtime_disconnect')).toEqual([]);
    expect(registry.tenants()).toEqual([TENANT]);

    releaseSecond();
    releaseSecond();
    await settle();
    expect(calls('realtime_disconnect')).toEqual([{ command: 'realtime_disconnect', args: { connectionId: 'rt-1' } }]);
    expect(registry.tenants()).toEqual([]);
  });

  it('keeps the channel for a holder that subscribes again in the same turn', async () => {
    setUp();
    const release = registry.subscribe(TENANT, () => undefined);
    await settle();
    release();
    registry.subscribe(TENANT, () => undefined);
    await settle();
    expect(host.commandNames()).toEqual(['realtime_connect']);
  });

  it('does not stop the next tenant’s connection when the previous tenant lets go', async () => {
    setUp();
    const releaseFirst = registry.subscribe(TENANT, () => undefined);
    await settle();
    releaseFirst();
    const releaseSecond = registry.subscribe(OTHER_TENANT, () => undefined);
    await settle();
    expect(host.commandNames()).toEqual(['realtime_connect', 'realtime_connect']);
    releaseSecond();
    await settle();
    expect(calls('realtime_disconnect')).toEqual([{ command: 'realtime_disconnect', args: { connectionId: 'rt-2' } }]);
  });

  it('stops a connection whose connect is answered after its last holder let go', async () => {
    setUp();
    let answer: (id: string) => void = () => undefined;
    connectAnswer = () => new Promise((resolve) => (answer = resolve));
    const release = registry.subscribe(TENANT, () => undefined);
    await settle();
    release();
    await settle();
    expect(calls('realtime_disconnect')).toEqual([]);
    answer('rt-9');
    await settle();
    expect(calls('realtime_disconnect')).toEqual([{ command: 'realtime_disconnect', args: { connectionId: 'rt-9' } }]);
  });
});

describe('realtime registry: reconnecting', () => {
  it('waits 1, 2, 4, 8, 16, 30, 30 s between failed connects, and 1 s again after an open', async () => {
    setUp();
    const connectTimes: number[] = [];
    connectAnswer = () => {
      connectTimes.push(Date.now());
      return Promise.reject('SESSION_REQUIRED');
    };
    const release = registry.subscribe(TENANT, () => undefined);
    await vi.advanceTimersByTimeAsync(91_000);
    const waits = connectTimes.slice(1).map((time, index) => time - connectTimes[index]!);
    expect(waits).toEqual([1000, 2000, 4000, 8000, 16000, 30000, 30000]);

    connectAnswer = () => 'rt-open';
    await vi.advanceTimersByTimeAsync(30_000);
    hostEvent({ type: 'open', connectionId: 'rt-open' });
    hostEvent({ type: 'close', code: 1006, connectionId: 'rt-open' });
    const before = calls('realtime_connect').length;
    await vi.advanceTimersByTimeAsync(999);
    expect(calls('realtime_connect')).toHaveLength(before);
    await vi.advanceTimersByTimeAsync(1);
    expect(calls('realtime_connect')).toHaveLength(before + 1);
    release();
  });

  it.each<[string, Record<string, unknown>, RealtimeCloseDetail, boolean]>([
    ['a close 4401 ends the session and is not retried', { type: 'close', code: 4401 }, { type: 'close', code: 4401 }, true],
    ['a close 1006 is retried', { type: 'close', code: 1006 }, { type: 'close', code: 1006 }, false],
    ['an error is retried', { type: 'error', message: 'connection refused' }, { type: 'error' }, false],
  ])('%s', async (_case, event, detail, sessionEnded) => {
    const ended = vi.fn();
    setUp({ onSessionEnded: ended });
    const disconnects: unknown[] = [];
    const closes: unknown[] = [];
    const onClose = (e: Event) => closes.push((e as CustomEvent).detail);
    window.addEventListener(REALTIME_CLOSE_EVENT, onClose);
    registry.subscribe(TENANT, () => undefined, (detail) => disconnects.push(detail));
    await settle();
    hostEvent({ ...event, connectionId: 'rt-1' });
    await vi.advanceTimersByTimeAsync(60_000);
    window.removeEventListener(REALTIME_CLOSE_EVENT, onClose);

    expect(disconnects).toEqual([detail]);
    expect(closes).toEqual([detail]);
    expect(ended).toHaveBeenCalledTimes(sessionEnded ? 1 : 0);
    expect(calls('realtime_connect').length > 1).toBe(!sessionEnded);
  });

  it('signals the unauthorized path by default when the service ends the session', async () => {
    setUp({ onSessionEnded: undefined });
    const signals: unknown[] = [];
    const onUnauthorized = (e: Event) => signals.push((e as CustomEvent).detail);
    window.addEventListener(AUTH_UNAUTHORIZED_EVENT, onUnauthorized);
    registry.subscribe(TENANT, () => undefined);
    await settle();
    hostEvent({ type: 'close', code: 4401, connectionId: 'rt-1' });
    window.removeEventListener(AUTH_UNAUTHORIZED_EVENT, onUnauthorized);
    expect(signals).toEqual([{ route: 'n6:realtime', method: 'WEBSOCKET', requestId: 'rt-1' }]);
  });

  it('disconnects when the web view goes offline and connects again when it is back', async () => {
    setUp();
    registry.subscribe(TENANT, () => undefined);
    await settle();
    online = false;
    window.dispatchEvent(new Event('offline'));
    await settle();
    expect(calls('realtime_disconnect')).toEqual([{ command: 'realtime_disconnect', args: { connectionId: 'rt-1' } }]);
    hostEvent({ type: 'close', code: 1000, connectionId: 'rt-1' });
    await vi.advanceTimersByTimeAsync(60_000);
    expect(calls('realtime_connect')).toHaveLength(1);

    online = true;
    window.dispatchEvent(new Event('online'));
    await settle();
    expect(calls('realtime_connect')).toHaveLength(2);
  });
});

describe('realtime registry: events it accepts', () => {
  it('passes on only the current connection’s events and only its tenant’s messages', async () => {
    setUp();
    const messages: RealtimeMessage[] = [];
    const disconnects: unknown[] = [];
    const opens = vi.fn();
    window.addEventListener(REALTIME_OPEN_EVENT, opens);
    registry.subscribe(TENANT, (message) => messages.push(message), (detail) => disconnects.push(detail));
    await settle();
    registry.subscribe(TENANT, () => undefined);
    // A second connect for the same entry is not made; switch the host's connection by reconnecting.
    hostEvent({ type: 'error', message: 'reset', connectionId: 'rt-1' });
    await vi.advanceTimersByTimeAsync(1000);
    expect(calls('realtime_connect')).toHaveLength(2);
    disconnects.length = 0;

    hostEvent({ type: 'open', connectionId: 'rt-1' });
    hostEvent({ type: 'message', payload: updateMessage(TENANT), connectionId: 'rt-1' });
    hostEvent({ type: 'close', code: 1000, connectionId: 'rt-1' });
    hostEvent({ type: 'message', payload: updateMessage(OTHER_TENANT), connectionId: 'rt-2' });
    host.emit('n6:realtime', { type: 'message', payload: updateMessage(TENANT), connectionId: 'rt-2', tenantId: OTHER_TENANT });
    hostEvent({ type: 'message', payload: { kind: 'update', tenantId: TENANT }, connectionId: 'rt-2' });
    expect(messages).toEqual([]);
    expect(disconnects).toEqual([]);
    expect(opens).not.toHaveBeenCalled();

    hostEvent({ type: 'open', connectionId: 'rt-2' });
    hostEvent({ type: 'message', payload: updateMessage(TENANT), connectionId: 'rt-2' });
    expect(opens).toHaveBeenCalledTimes(1);
    expect(messages).toEqual([updateMessage(TENANT)]);
    window.removeEventListener(REALTIME_OPEN_EVENT, opens);
  });

  it('keeps events that arrive before the host answers the connect, once they prove to be its own', async () => {
    setUp();
    let answer: (id: string) => void = () => undefined;
    connectAnswer = () => new Promise((resolve) => (answer = resolve));
    const messages: RealtimeMessage[] = [];
    registry.subscribe(TENANT, (message) => messages.push(message));
    await settle();
    hostEvent({ type: 'message', payload: updateMessage(TENANT, 'dental_changes'), connectionId: 'rt-old' });
    hostEvent({ type: 'message', payload: updateMessage(TENANT), connectionId: 'rt-new' });
    expect(messages).toEqual([]);
    answer('rt-new');
    await settle();
    expect(messages).toEqual([updateMessage(TENANT)]);
  });
});
