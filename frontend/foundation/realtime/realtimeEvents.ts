/**
 * Window events of the realtime channel: its state (open, closed) and the
 * dental change hint that the dental replica turns into a pull.
 */
import { REALTIME_OPEN_EVENT } from '../../offline/sync/syncConstants';

/** The channel opened (no detail); the sync engine and the dental replica start a sync on it. */
export { REALTIME_OPEN_EVENT };
/** The channel closed or failed. */
export const REALTIME_CLOSE_EVENT = 'orvane:realtime-close';

export interface RealtimeCloseDetail {
  type: 'close' | 'error';
  /** The close code; only for `type` "close". */
  code?: number;
}

/** The service announced dental changes for a tenant; the dental replica pulls them. */
export const DENTAL_CHANGES_EVENT = 'n6:dental-changes';

export interface DentalChangesDetail {
  tenantId: string;
  /** The change-log event id the service named (the message's `resourceId`), or null. */
  latestEventId: string | null;
}

export function dispatchRealtimeOpen(): void {
  window.dispatchEvent(new Event(REALTIME_OPEN_EVENT));
}

export function dispatchRealtimeClose(detail: RealtimeCloseDetail): void {
  window.dispatchEvent(new CustomEvent<RealtimeCloseDetail>(REALTIME_CLOSE_EVENT, { detail }));
}

export function dispatchDentalChanges(detail: DentalChangesDetail): void {
  window.dispatchEvent(new CustomEvent<DentalChangesDetail>(DENTAL_CHANGES_EVENT, { detail }));
}

function isDentalChangesDetail(value: unknown): value is DentalChangesDetail {
  if (typeof value !== 'object' || value === null) return false;
  const { tenantId, latestEventId } = value as Record<string, unknown>;
  return typeof tenantId === 'string' && (latestEventId === null || typeof latestEventId === 'string');
}

/** Calls `handler` for every dental change hint; returns the function that stops listening. */
export function subscribeToDentalChanges(handler: (detail: DentalChangesDetail) => void): () => void {
  const listener = (event: Event) => {
    if (event instanceof CustomEvent && isDentalChangesDetail(event.detail)) handler(event.detail);
  };
  window.addEventListener(DENTAL_CHANGES_EVENT, listener);
  return () => window.removeEventListener(DENTAL_CHANGES_EVENT, listener);
}
