/** What the sync engine provider shares with the shell and the screens. */
import { createContext, useContext } from 'react';
import type { CommercialRunnerSnapshot } from './commercialRunner';
import type { SyncEngine, SyncEngineStatus } from './syncEngine';
import type { RollbackSafety } from './syncIndicatorView';

export interface SyncEngineValue {
  coordinator: SyncEngine;
  status: SyncEngineStatus;
  /** Offline writes are offered only while the current outbox format is switched on. */
  newWritesEnabled: boolean;
  rollbackSafety: RollbackSafety;
}

export interface SyncProviderValue {
  engine: SyncEngineValue | null;
  runner: CommercialRunnerSnapshot;
}

export const IDLE_RUNNER: CommercialRunnerSnapshot = Object.freeze({
  syncState: 'idle',
  lastSyncAt: null,
  pendingCount: 0,
  operationsNeedingAttention: 0,
});

export const SyncEngineContext = createContext<SyncProviderValue>({ engine: null, runner: IDLE_RUNNER });

export function useSyncEngine(): SyncEngineValue | null {
  return useContext(SyncEngineContext).engine;
}

export function useSyncProvider(): SyncProviderValue {
  return useContext(SyncEngineContext);
}
