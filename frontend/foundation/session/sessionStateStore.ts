/**
 * The current session state of this window. The session provider and the
 * sync engine feed events; every change tells the API client's local gate
 * whether the session is a local one.
 */
import { setLocalSessionActive } from '../api/localGate';
import { dispatchWindowEvent, OFFLINE_RUNTIME_PROMOTED_EVENT } from '../events/windowEvents';
import { INITIAL_SESSION_STATE, isLocalSession, nextSessionState, type SessionEvent, type SessionState } from './sessionStateMachine';


type Listener = (state: SessionState, previous: SessionState) => void;

let current: SessionState = INITIAL_SESSION_STATE;
const listeners = new Set<Listener>();
setLocalSessionActive(isLocalSession(current.session));

export function currentSessionState(): SessionState {
  return current;
}

/** Applies an event; a local session confirmed by the service announces the promotion. */
export function feedSessionEvent(event: SessionEvent): SessionState {
  const previous = current;
  const next = nextSessionState(previous, event);
  if (next === previous) return current;
  current = next;
  setLocalSessionActive(isLocalSession(next.session));
  for (const listener of [...listeners]) listener(next, previous);
  if (previous.session === 'revalidating' && next.session === 'online_valid') dispatchWindowEvent(OFFLINE_RUNTIME_PROMOTED_EVENT, undefined);
  return current;
}

export function subscribeSessionState(listener: Listener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
