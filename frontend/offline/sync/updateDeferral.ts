/** Whether a shell update may be applied now, and if not, why (in a fixed order). */
export type UpdateBlockedReason = 'dirty_form' | 'sale_in_progress' | 'sync_in_flight' | 'pending_mutation' | 'pending_outbox';

export interface UpdateDeferralInput {
  dirtyFormCount: number;
  saleInProgress: boolean;
  syncInFlight: boolean;
  pendingMutationCount: number;
  pendingOutboxCount: number;
}

export interface UpdateDeferral {
  canApplyFrontendUpdate: boolean;
  blockedReasons: UpdateBlockedReason[];
}

const RULES: ReadonlyArray<readonly [UpdateBlockedReason, (input: UpdateDeferralInput) => boolean]> = [
  ['dirty_form', (input) => input.dirtyFormCount > 0],
  ['sale_in_progress', (input) => input.saleInProgress],
  ['sync_in_flight', (input) => input.syncInFlight],
  ['pending_mutation', (input) => input.pendingMutationCount > 0],
  ['pending_outbox', (input) => input.pendingOutboxCount > 0],
];

export function updateDeferralOf(input: UpdateDeferralInput): UpdateDeferral {
  const blockedReasons = RULES.filter(([, blocks]) => blocks(input)).map(([reason]) => reason);
  return { canApplyFrontendUpdate: blockedReasons.length === 0, blockedReasons };
}
