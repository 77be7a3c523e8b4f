/**
 * Whether a tenant and a user are signed in, and a watch that tells each time the session goes
 * from signed in to nobody: a sign-out, a 401 that ends the session, a session the service revoked,
 * a reload, or no clinic left to select. What the offline engine must forget then (the data key)
 * hangs on this one edge rather than on each of those paths.
 */
import type { SessionProviderState, SessionProviderStore } from './sessionProviderState';

export function signedInTenantAndUser(state: SessionProviderState): { tenantId: string; userId: string } | null {
  if (state.status.kind !== 'authenticated' || !state.selectedTenantId) return null;
  return { tenantId: state.selectedTenantId, userId: state.status.user.userId };
}

/** Calls `onSignedOut` on every change from a signed-in tenant and user to none; returns the function that stops watching. */
export function watchSignedOut(store: SessionProviderStore, onSignedOut: () => void): () => void {
  let signedIn = signedInTenantAndUser(store.get()) !== null;
  return store.subscribe(() => {
    const now = signedInTenantAndUser(store.get()) !== null;
    const left = signedIn && !now;
    signedIn = now;
    if (left) onSignedOut();
  });
}
