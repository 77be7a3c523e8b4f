/**
 * What the offline runtime shares with its gates and screens: the local database handle, the
 * active scope, and the activation of the scope's data key.
 */
import { createContext, useContext } from 'react';
import type { LocalDatabaseHandle } from '../localDatabaseHandle';
import type { LocalScopeKey } from '../scopeKey';
import type { ActivationOutcome } from '../keys/onlineActivation';
import type { LocalStateSnapshot } from '../localState';
import type { LogoutPendingOperationsPolicy } from '../logoutCleanup';

export interface OfflineRuntimeValue {
  /** Null while the database opens, or when it could not be opened. */
  handle: LocalDatabaseHandle | null;
  /** The signed-in tenant and user's scope; null without both. */
  scopeKey: LocalScopeKey | null;
  /** Why the local database could not be opened, when it could not. */
  openError: string | null;
  /** Ensures the active scope's data key (online activation). */
  activateKey: () => Promise<ActivationOutcome>;
  /** The active scope's local state, read after each activation and on request. */
  localState: LocalStateSnapshot | null;
  pendingLossMessage: string | null;
  /** The notice of the last sign-out clean-up, kept until acknowledged when operations were retained. */
  logoutNotice: LogoutPendingOperationsPolicy | null;
  refreshLocalState: () => Promise<void>;
  acknowledgeLogoutNotice: () => void;
  /** Clears the active scope's local data on sign-out (operations waiting to be sent are kept). */
  runLogoutCleanup: () => Promise<LogoutPendingOperationsPolicy | null>;
}

export const OfflineRuntimeContext = createContext<OfflineRuntimeValue | null>(null);

export function useOfflineRuntime(): OfflineRuntimeValue | null {
  return useContext(OfflineRuntimeContext);
}
