import { useSyncExternalStore } from 'react';
import type { SessionState } from './sessionStateMachine';
import { currentSessionState, subscribeSessionState } from './sessionStateStore';

/** The session state machine's current state, re-rendering on every transition. */
export function useSessionState(): SessionState {
  return useSyncExternalStore(subscribeSessionState, currentSessionState);
}
