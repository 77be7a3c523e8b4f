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

export function removeFakeHostBridge(): void {
  delete window.__N6_HOST__;
}
