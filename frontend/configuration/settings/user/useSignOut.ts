/**
 * Signing out on this device: the offline runtime's clean-up of the scope's
 * local data first, then the session's sign-out. When the clean-up kept
 * offline operations that wait to sync, their notice is shown first and the
 * user signs out from it.
 */
import { useCallback, useState } from 'react';
import { useSession } from '../../../foundation/session/SessionProvider';
import type { LogoutPendingOperationsPolicy } from '../../../offline/logoutCleanup';
import { useOfflineRuntime } from '../../../offline/runtime/offlineRuntimeContext';

export interface SignOut {
  running: boolean;
  /** The notice of retained operations waiting for the user's acknowledgement. */
  notice: LogoutPendingOperationsPolicy | null;
  signOut: () => Promise<void>;
  /** Acknowledges the notice and signs out. */
  finish: () => Promise<void>;
}

export function useSignOut(): SignOut {
  const runtime = useOfflineRuntime();
  const { logout } = useSession();
  const [running, setRunning] = useState(false);
  const [notice, setNotice] = useState<LogoutPendingOperationsPolicy | null>(null);

  const finish = useCallback(async () => {
    setRunning(true);
    runtime?.acknowledgeLogoutNotice();
    await logout();
  }, [runtime, logout]);

  const signOut = useCallback(async () => {
    setRunning(true);
    let cleaned: LogoutPendingOperationsPolicy | null = null;
    try {
      cleaned = (await runtime?.runLogoutCleanup()) ?? null;
    } catch {
      // The local copy stays as it is, still encrypted; signing out goes on.
    }
    if (cleaned?.requiresExplicitAcknowledgement) {
      setNotice(cleaned);
      setRunning(false);
      return;
    }
    await logout();
  }, [runtime, logout]);

  return { running, notice, signOut, finish };
}
