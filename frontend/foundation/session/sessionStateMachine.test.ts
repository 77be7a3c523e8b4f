import { describe, expect, it } from 'vitest';
import {
  SESSION_EVENTS,
  SESSION_STATES,
  isLocalSession,
  isProbeAllowed,
  isSyncAllowed,
  nextSessionState,
  type SessionEvent,
  type SessionStateName,
} from './sessionStateMachine';

const at = (session: SessionStateName, probeFallback: SessionStateName | null = null) => ({ session, probeFallback });

/** Expected target of every event from every state (null: unchanged). */
const EXPECTED: Record<SessionEvent, (from: SessionStateName) => SessionStateName | null> = {
  reset: () => 'none',
  online_session: (from) => (from === 'revoked' ? null : 'online_valid'),
  local_unlock: () => 'local_only',
  probe_started: (from) => (['local_only', 'expired', 'mismatch'].includes(from) ? 'revalidating' : null),
  probe_same_account: (from) => (from === 'revalidating' ? 'online_valid' : null),
  probe_other_account: (from) => (from === 'revalidating' ? 'mismatch' : null),
  probe_rejected: (from) => (from === 'revalidating' ? 'expired' : null),
  probe_unreachable: (from) => (from === 'revalidating' ? 'local_only' : null),
  sync_forbidden: () => 'revoked',
};

describe('nextSessionState', () => {
  const cases = SESSION_EVENTS.flatMap((event) => SESSION_STATES.map((from) => [event, from] as const));

  it.each(cases)('%s from %s', (event, from) => {
    const state = at(from);
    const next = nextSessionState(state, event);
    const expected = EXPECTED[event](from);
    if (expected === null) expect(next).toBe(state);
    else expect(next.session).toBe(expected);
  });

  it.each(['local_only', 'expired', 'mismatch'] as const)(
    'returns to %s when a probe started there cannot reach the service',
    (origin) => {
      const probing = nextSessionState(at(origin), 'probe_started');
      expect(probing).toEqual(at('revalidating', origin));
      expect(nextSessionState(probing, 'probe_unreachable')).toEqual(at(origin));
    },
  );
});

describe('derived predicates', () => {
  it.each(SESSION_STATES)('%s', (state) => {
    expect({ local: isLocalSession(state), sync: isSyncAllowed(state), probe: isProbeAllowed(state) }).toEqual({
      local: ['local_only', 'revalidating', 'expired', 'mismatch'].includes(state),
      sync: ['none', 'online_valid'].includes(state),
      probe: ['local_only', 'expired', 'mismatch'].includes(state),
    });
  });
});
