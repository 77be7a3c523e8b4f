import { afterEach, describe, expect, it } from 'vitest';
import { busySignals } from './busySignals';
import { updateDeferralOf } from './updateDeferral';

afterEach(() => busySignals.reset());

describe('busy signals', () => {
  it('never counts below zero and is idle only when nothing is going on', () => {
    const seen: boolean[] = [];
    const unsubscribe = busySignals.subscribe(() => seen.push(busySignals.syncInFlight()));
    busySignals.endSync();
    busySignals.markFormClean();
    expect(busySignals.snapshot()).toEqual({ saleInProgress: false, dirtyFormCount: 0, syncDepth: 0 });
    busySignals.beginSync();
    busySignals.beginSync();
    busySignals.endSync();
    expect(busySignals.syncInFlight()).toBe(true);
    expect(busySignals.isIdle()).toBe(false);
    busySignals.endSync();
    unsubscribe();
    busySignals.beginSale();
    expect(seen).toEqual([false, false, true, true, true, false]);
    expect(busySignals.isIdle()).toBe(false);
  });
});

describe('update deferral', () => {
  it('lists every reason in its fixed order', () => {
    expect(
      updateDeferralOf({ dirtyFormCount: 1, saleInProgress: true, syncInFlight: true, pendingMutationCount: 2, pendingOutboxCount: 3 }),
    ).toEqual({
      canApplyFrontendUpdate: false,
      blockedReasons: ['dirty_form', 'sale_in_progress', 'sync_in_flight', 'pending_mutation', 'pending_outbox'],
    });
    expect(
      updateDeferralOf({ dirtyFormCount: 0, saleInProgress: false, syncInFlight: false, pendingMutationCount: 0, pendingOutboxCount: 0 }),
    ).toEqual({ canApplyFrontendUpdate: true, blockedReasons: [] });
  });
});
