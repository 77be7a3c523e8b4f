/**
 * The only module that talks to the desktop host's injected bridge
 * (`window.__N6_HOST__`). Everything else reaches the host through the
 * functions below.
 */

export type HostCommand =
  | 'api_request'
  | 'session_status'
  | 'session_clear'
  | 'realtime_connect'
  | 'realtime_disconnect'
  | 'desktop_log_write'
  | 'desktop_log_location'
  | 'disk_space_for_app_data';

export type HostEvent = 'n6:realtime' | 'n6:auth-unauthorized';

export type HostEventHandler = (payload: unknown) => void;

export interface HostBridge {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: HostEventHandler): Promise<() => void>;
}

declare global {
  interface Window {
    __N6_HOST__?: HostBridge;
  }
}

/** A host command was refused; `message` is the host's error text. */
export class HostCommandError extends Error {
  readonly command: HostCommand;

  constructor(command: HostCommand, message: string) {
    super(message);
    this.name = 'HostCommandError';
    this.command = command;
  }
}

export const HOST_BRIDGE_UNAVAILABLE = 'DESKTOP_BRIDGE_UNAVAILABLE';

function currentBridge(): HostBridge | undefined {
  return typeof window === 'undefined' ? undefined : window.__N6_HOST__;
}

/** True when the page runs inside the desktop host. */
export function hasHostBridge(): boolean {
  return currentBridge() !== undefined;
}

function rejectionText(reason: unknown): string {
  if (typeof reason === 'string') return reason;
  if (reason instanceof Error) return reason.message;
  return String(reason);
}

/** Invokes a host command; a refusal becomes a HostCommandError carrying the host's text. */
export async function invokeHost(command: HostCommand, args?: Record<string, unknown>): Promise<unknown> {
  const bridge = currentBridge();
  if (!bridge) throw new HostCommandError(command, HOST_BRIDGE_UNAVAILABLE);
  try {
    return await (args === undefined ? bridge.invoke(command) : bridge.invoke(command, args));
  } catch (reason) {
    throw new HostCommandError(command, rejectionText(reason));
  }
}

/** Subscribes to a host event; resolves to the function that unsubscribes. */
export async function listenHost(event: HostEvent, handler: HostEventHandler): Promise<() => void> {
  const bridge = currentBridge();
  if (!bridge) throw new Error(HOST_BRIDGE_UNAVAILABLE);
  return bridge.listen(event, handler);
}
