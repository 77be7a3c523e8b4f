/**
 * The desktop session module: the runtime the client runs in, hydration of
 * the readable cookie map from the host's session store, and clearing the
 * host-side session on sign-out or after the service refused it.
 */
import { z } from 'zod';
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

/**
 * `session_clear` with an epoch: true when the host cleared the session (or
 * had already cleared it under that epoch), false when a newer session was
 * set since. Hosts before epochs answer null: cleared.
 */
const ConditionalClearAnswerSchema = z.boolean().nullish();

/**
 * After the service refused a request sent under `sessionEpoch`: asks the
 * host to drop the stored session only if it is still that one. When the
 * host kept a newer session, nothing is touched and the answer is false.
 * Otherwise the readable cookie map is emptied, the realtime connection
 * closed and the answer is true. A failing clear counts as cleared, the way
 * sign-out treats it.
 */
export async function clearDesktopSessionIfCurrent(sessionEpoch: number): Promise<boolean> {
  if (!isDesktopRuntime()) {
    clearReadableCookies();
    return true;
  }
  let answer: unknown;
  try {
    answer = await invokeHost('session_clear', { sessionEpoch });
  } catch {
    answer = null;
  }
  const parsed = ConditionalClearAnswerSchema.safeParse(answer);
  if (parsed.success && parsed.data === false) return false;
  clearReadableCookies();
  await invokeHost('realtime_disconnect').catch(() => undefined);
  return true;
}
