/** Which state a clinic screen shows for a read's outcome, and whether the last-sync badge shows. */
import { CRYPTO_NOT_READY, DENTAL_OFFLINE_NOT_SYNCED, type DentalReadMeta } from '../../../offline/replica/dentalReadPath';

export type DentalReadView =
  | { kind: 'loading' }
  | { kind: 'not-synced' }
  | { kind: 'module-disabled' }
  | { kind: 'error'; keepsPrevious: boolean }
  | { kind: 'data' };

function codeOf(error: unknown): string | null {
  if (error !== null && typeof error === 'object' && 'code' in error && typeof error.code === 'string') return error.code;
  return error instanceof Error ? error.message : null;
}

function statusOf(error: unknown): number | null {
  return error !== null && typeof error === 'object' && 'status' in error && typeof error.status === 'number' ? error.status : null;
}

/** `hasData`: something from an earlier answer is on screen (lists keep it while a new one loads or fails). */
export function dentalReadView(state: { loading: boolean; error: unknown; hasData: boolean }): DentalReadView {
  if (state.error === null || state.error === undefined) return state.loading && !state.hasData ? { kind: 'loading' } : { kind: 'data' };
  const code = codeOf(state.error);
  if (code === CRYPTO_NOT_READY) return { kind: 'loading' };
  if (code === DENTAL_OFFLINE_NOT_SYNCED) return { kind: 'not-synced' };
  if (statusOf(state.error) === 403) return { kind: 'module-disabled' };
  return state.hasData ? { kind: 'data' } : { kind: 'error', keepsPrevious: false };
}

/** The "Last sync: {when}" badge: offline, or an answer served from a cached copy. */
export function lastSyncBadge(online: boolean, meta: DentalReadMeta | null): { show: boolean; syncedAt: string | null } {
  const show = !online || meta?.fromCache === true;
  return { show, syncedAt: show ? (meta?.syncedAt ?? null) : null };
}
