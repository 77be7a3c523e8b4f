/**
 * The desktop session module: the runtime the client runs in, hydration of
 * the readable cookie map from the host's session store, and clearing the
 * host-side session on sign-out.
 */
import { invokeHost } from './bridge';
import { clearReadableCookies, readReadableCookie, replaceReadableCookies } from './readableCookies';
import { RUNTIME_NAME, runtimeDescriptorFor, type RuntimeDescriptor, type RuntimeName } from './runtimeDescriptor';
import { SessionStatusSchema, type SessionStatus } from './sessionStatusSchema';

export { readReadableCookie };

export function runtimeName(): RuntimeName {
  return RUNTIME_NAME;
}

export function isDesktopRuntime(): boolean {
  return runtimeName() === 'desktop';
}

/** Computed on each call from the runtime name. */
export function runtimeDescriptor(): RuntimeDescriptor {
  return runtimeDescriptorFor(runtimeName());
}

/** Asks the host for the stored session and replaces the readable cookie map from it. */
export async function hydrateDesktopSession(): Promise<SessionStatus | undefined> {
  if (!isDesktopRuntime()) return undefined;
  const status = SessionStatusSchema.parse(await invokeHost('session_status'));
  replaceReadableCookies(status.readableCookies);
  return status;
}

/** Reads the host's session status without touching the readable cookie map. */
export async function readDesktopSessionStatus(): Promise<SessionStatus | undefined> {
  if (!isDesktopRuntime()) return undefined;
  return SessionStatusSchema.parse(await invokeHost('session_status'));
}

/**
 * Sign-out: empties the readable cookie map, then asks the host to drop the
 * stored session and to close the realtime connection. Either command may
 * fail without stopping the other.
 */
export async function clearDesktopSession(): Promise<void> {
  clearReadableCookies();
  if (!isDesktopRuntime()) return;
  await invokeHost('session_clear').catch(() => undefined);
  await invokeHost('realtime_disconnect').catch(() => undefined);
}
