// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { currentSessionState, feedSessionEvent } from './sessionStateStore';
import { OFFLINE_RUNTIME_PROMOTED_EVENT } from '../events/windowEvents';

afterEach(() => void feedSessionEvent('reset'));

describe('feedSessionEvent', () => {
  it('announces the promotion only when revalidation confirms the session', () => {
    const promoted = vi.fn();
    window.addEventListener(OFFLINE_RUNTIME_PROMOTED_EVENT, promoted);
    feedSessionEvent('online_session');
    expect(promoted).not.toHaveBeenCalled();
    feedSessionEvent('local_unlock');
    feedSessionEvent('probe_started');
    feedSessionEvent('probe_same_account');
    expect(currentSessionState().session).toBe('online_valid');
    expect(promoted).toHaveBeenCalledTimes(1);
    window.removeEventListener(OFFLINE_RUNTIME_PROMOTED_EVENT, promoted);
  });
});
