/**
 * The revalidation probe: while a local session opened by offline unlock is
 * active, ask the service whether the same account is still signed in and
 * still belongs to the unlocked tenant; when it is, the session becomes an
 * online one again.
 */
import { isApiError } from '../api/apiError';
import { fetchMemberships, fetchSessionUser } from './sessionApi';
import type { LocalSession, SessionProviderStore } from './sessionProviderState';
import type { Membership, SessionUser } from './sessionRecords';
import { isProbeAllowed, type SessionStateName } from './sessionStateMachine';
import { currentSessionState, feedSessionEvent } from './sessionStateStore';

export interface RevalidationProbeHooks {
  store: SessionProviderStore;
  /** Refreshes the host's session-cookie flag (desktop only). */
  refreshSessionCookieFlag(): Promise<void>;
  /** The service confirmed the account: refresh permissions, configuration, branches and context. */
  onPromoted(): void;
}

function isRejection(error: unknown): boolean {
  return isApiError(error) && (error.status === 401 || error.status === 403);
}

type ProbeStep<T> = { ok: true; value: T } | { ok: false };

async function step<T>(call: () => Promise<T>): Promise<ProbeStep<T>> {
  try {
    return { ok: true, value: await call() };
  } catch (error) {
    feedSessionEvent(isRejection(error) ? 'probe_rejected' : 'probe_unreachable');
    return { ok: false };
  }
}

/** Runs one probe; resolves to the session state after it. */
export async function runRevalidationProbe(hooks: RevalidationProbeHooks): Promise<SessionStateName> {
  const local: LocalSession | null = hooks.store.get().localSession;
  if (!local || !isProbeAllowed(currentSessionState().session)) return currentSessionState().session;
  feedSessionEvent('probe_started');
  await hooks.refreshSessionCookieFlag().catch(() => undefined);

  const user: ProbeStep<SessionUser> = await step(fetchSessionUser);
  if (!user.ok) return currentSessionState().session;
  if (user.value.userId !== local.userId) {
    feedSessionEvent('probe_other_account');
    return currentSessionState().session;
  }
  const memberships: ProbeStep<Membership[]> = await step(() => fetchMemberships({ allowUnauthorized: true }));
  if (!memberships.ok) return currentSessionState().session;
  if (!memberships.value.some((membership) => membership.tenantId === local.tenantId)) {
    feedSessionEvent('probe_other_account');
    return currentSessionState().session;
  }
  if (hooks.store.get().localSession !== local) return currentSessionState().session;

  hooks.store.update({
    localSession: null,
    status: { kind: 'authenticated', user: user.value, memberships: memberships.value },
  });
  feedSessionEvent('probe_same_account');
  hooks.onPromoted();
  return currentSessionState().session;
}
