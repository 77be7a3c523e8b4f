/**
 * The session state machine shared by the whole client: whether the session
 * is an online one, a local one opened by offline unlock, or one that the
 * service no longer accepts. Transitions are a table; events not listed for
 * a state leave it unchanged.
 */

export const SESSION_STATES = [
  'none',
  'local_only',
  'revalidating',
  'online_valid',
  'expired',
  'mismatch',
  'revoked',
] as const;
export type SessionStateName = (typeof SESSION_STATES)[number];

export const SESSION_EVENTS = [
  'reset',
  'online_session',
  'local_unlock',
  'probe_started',
  'probe_same_account',
  'probe_other_account',
  'probe_rejected',
  'probe_unreachable',
  'sync_forbidden',
] as const;
export type SessionEvent = (typeof SESSION_EVENTS)[number];

export interface SessionState {
  session: SessionStateName;
  /** While revalidating: the state to return to when the probe cannot reach the service. */
  probeFallback: SessionStateName | null;
}

export const INITIAL_SESSION_STATE: SessionState = { session: 'none', probeFallback: null };

const LOCAL_STATES: ReadonlySet<SessionStateName> = new Set(['local_only', 'revalidating', 'expired', 'mismatch']);
const SYNC_ALLOWED_STATES: ReadonlySet<SessionStateName> = new Set(['none', 'online_valid']);
const PROBE_ALLOWED_STATES: ReadonlySet<SessionStateName> = new Set(['local_only', 'expired', 'mismatch']);

type Sources = 'any' | readonly SessionStateName[];
type Target = SessionStateName | 'fallback';

interface TransitionRow {
  from: Sources;
  to: Target;
  /** Remember the state left as the probe fallback. */
  remembersFallback?: true;
}

const ALL_BUT_REVOKED = SESSION_STATES.filter((state) => state !== 'revoked');

export const SESSION_TRANSITIONS: Readonly<Record<SessionEvent, TransitionRow>> = {
  reset: { from: 'any', to: 'none' },
  online_session: { from: ALL_BUT_REVOKED, to: 'online_valid' },
  local_unlock: { from: 'any', to: 'local_only' },
  probe_started: { from: [...PROBE_ALLOWED_STATES], to: 'revalidating', remembersFallback: true },
  probe_same_account: { from: ['revalidating'], to: 'online_valid' },
  probe_other_account: { from: ['revalidating'], to: 'mismatch' },
  probe_rejected: { from: ['revalidating'], to: 'expired' },
  probe_unreachable: { from: ['revalidating'], to: 'fallback' },
  sync_forbidden: { from: 'any', to: 'revoked' },
};

/** The state after `event`; the same object when the event does not apply. */
export function nextSessionState(state: SessionState, event: SessionEvent): SessionState {
  const row = SESSION_TRANSITIONS[event];
  if (row.from !== 'any' && !row.from.includes(state.session)) return state;
  if (row.remembersFallback) return { session: row.to as SessionStateName, probeFallback: state.session };
  if (row.to === 'fallback') return { session: state.probeFallback ?? 'local_only', probeFallback: null };
  return { session: row.to, probeFallback: null };
}

/** Requests are restricted to the local allow-list. */
export function isLocalSession(session: SessionStateName): boolean {
  return LOCAL_STATES.has(session);
}

export function isSyncAllowed(session: SessionStateName): boolean {
  return SYNC_ALLOWED_STATES.has(session);
}

export function isProbeAllowed(session: SessionStateName): boolean {
  return PROBE_ALLOWED_STATES.has(session);
}
