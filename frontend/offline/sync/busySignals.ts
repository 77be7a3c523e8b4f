/**
 * What the program is busy with right now (a sale, unsaved forms, a sync), so
 * that a shell update waits for a quiet moment. One record for the process.
 */
export interface BusySnapshot {
  saleInProgress: boolean;
  dirtyFormCount: number;
  syncDepth: number;
}

type Listener = (snapshot: BusySnapshot) => void;

let snapshotValue: BusySnapshot = { saleInProgress: false, dirtyFormCount: 0, syncDepth: 0 };
const listeners = new Set<Listener>();

function change(next: Partial<BusySnapshot>): void {
  snapshotValue = { ...snapshotValue, ...next };
  for (const listener of [...listeners]) listener(snapshotValue);
}

export const busySignals = {
  beginSale: () => change({ saleInProgress: true }),
  endSale: () => change({ saleInProgress: false }),
  markFormDirty: () => change({ dirtyFormCount: snapshotValue.dirtyFormCount + 1 }),
  markFormClean: () => change({ dirtyFormCount: Math.max(0, snapshotValue.dirtyFormCount - 1) }),
  beginSync: () => change({ syncDepth: snapshotValue.syncDepth + 1 }),
  endSync: () => change({ syncDepth: Math.max(0, snapshotValue.syncDepth - 1) }),
  syncInFlight: () => snapshotValue.syncDepth > 0,
  isIdle: () => !snapshotValue.saleInProgress && snapshotValue.dirtyFormCount === 0 && snapshotValue.syncDepth === 0,
  snapshot: (): BusySnapshot => snapshotValue,
  subscribe(listener: Listener): () => void {
    listeners.add(listener);
    return () => void listeners.delete(listener);
  },
  /** Back to idle (tests). */
  reset: () => change({ saleInProgress: false, dirtyFormCount: 0, syncDepth: 0 }),
};
