/**
 * Test support: stands in for the desktop host's injected bridge. Each
 * command is answered by a handler from the table; unknown commands are
 * refused the way the host refuses them.
 */
import type { HostBridge, HostEventHandler } from './bridge';

export type FakeCommandHandler = (args: Record<string, unknown> | undefined) => unknown;

export interface FakeHostBridge {
  calls: Array<{ command: string; args: Record<string, unknown> | undefined }>;
  emit(event: string, payload?: unknown): void;
  commandNames(): string[];
}

export function installFakeHostBridge(handlers: Record<string, FakeCommandHandler>): FakeHostBridge {
  const calls: FakeHostBridge['calls'] = [];
  const listeners = new Map<string, Set<HostEventHandler>>();
  const bridge: HostBridge = {
    async invoke(command, args) {
      calls.push({ command, args });
      const handler = handlers[command];
      if (!handler) throw `unknown command: ${command}`;
      return handler(args);
    },
    async listen(event, handler) {
      const set = listeners.get(event) ?? new Set<HostEventHandler>();
      set.add(handler);
      listeners.set(event, set);
      return () => set.delete(handler);
    },
  };
  window.__N6_HOST__ = bridge;
  return {
    calls,
    emit(event, payload) {
      for (const handler of listeners.get(event) ?? []) handler(payload);
    },
    commandNames: () => calls.map((call) => call.command),
  };
}

/**
 * The host's session epoch as the fake models it: every new session cookie
 * value (a sign-in or a rotation) moves it on; clearing the session does not.
 */
export interface FakeSessionEpoch {
  /** The epoch of the session cookie the host holds or last held. */
  readonly current: number;
  /** Whether the session was cleared since the epoch last moved. */
  readonly cleared: boolean;
  /** A new session cookie value was set; returns the new epoch. */
  advance(): number;
  /**
   * `session_clear` as the host answers it: without an epoch it clears and
   * answers null; with one it clears and answers true only while the epoch
   * is still the current one, and answers false when a newer one was set.
   */
  clear(args: Record<string, unknown> | undefined): boolean | null;
}

export function createFakeSessionEpoch(start = 0): FakeSessionEpoch {
  let current = start;
  let cleared = false;
  return {
    get current() {
      return current;
    },
    get cleared() {
      return cleared;
    },
    advance() {
      current += 1;
      cleared = false;
      return current;
    },
    clear(args) {
      const named = args?.sessionEpoch;
      if (typeof named !== 'number') {
        cleared = true;
        return null;
      }
      if (named !== current) return false;
      cleared = true;
      return true;
    },
  };
}

export function removeFakeHostBridge(): void {
  delete window.__N6_HOST__;
}
