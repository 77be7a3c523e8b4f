import { describe, expect, it } from 'vitest';
import * as events from './windowEvents';
import { dispatchWindowEvent, onWindowEvent, PENDING_ENQUEUED_EVENT, SYNC_PUSHED_EVENT } from './windowEvents';

describe('the window events', () => {
  it('keep their names (tests and the boot document use them by name)', () => {
    const names = Object.entries(events).filter(([key]) => key.endsWith('_EVENT'));
    expect(Object.fromEntries(names)).toEqual({
      PENDING_ENQUEUED_EVENT: 'n6:pending-enqueued',
      SYNC_PUSHED_EVENT: 'n6:sync-pushed',
      REALTIME_OPEN_EVENT: 'orvane:realtime-open',
      REALTIME_CLOSE_EVENT: 'orvane:realtime-close',
      DENTAL_CHANGES_EVENT: 'n6:dental-changes',
      DENTAL_SYNC_APPLIED_EVENT: 'orvane:dental-sync-applied',
      OFFLINE_RUNTIME_PROMOTED_EVENT: 'n6:offline-runtime-promoted',
      AUTH_UNAUTHORIZED_EVENT: 'auth:unauthorized',
      LOGIN_REQUEST_EVENT: 'n6:dental-login-request',
    });
  });

  it('carry their detail to the listeners of that name only, until a listener stops', () => {
    const target = new EventTarget();
    const heard: unknown[] = [];
    const stop = onWindowEvent(PENDING_ENQUEUED_EVENT, (detail) => heard.push(detail), target);
    dispatchWindowEvent(PENDING_ENQUEUED_EVENT, { scopeKey: 's1' }, target);
    dispatchWindowEvent(SYNC_PUSHED_EVENT, { scopeKey: 's1', accepted: 2 }, target);
    target.dispatchEvent(new Event(PENDING_ENQUEUED_EVENT));
    stop();
    dispatchWindowEvent(PENDING_ENQUEUED_EVENT, { scopeKey: 's2' }, target);
    expect(heard).toEqual([{ scopeKey: 's1' }, undefined]);
  });

  it('do nothing without a target', () => {
    expect(() => dispatchWindowEvent(PENDING_ENQUEUED_EVENT, { scopeKey: 's' }, null)).not.toThrow();
    expect(onWindowEvent(PENDING_ENQUEUED_EVENT, () => undefined, null)).toBeTypeOf('function');
  });
});
