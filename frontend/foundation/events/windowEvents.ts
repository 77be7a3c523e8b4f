/**
 * The window events the client's layers tell each other by: each name defined
 * once, with the detail it carries, and typed helpers to dispatch and listen.
 * The names are part of the program's surface (end-to-end tests and the
 * desktop boot document use them by name) and never change. This module
 * imports nothing, so every layer, down to the API client, may use it.
 */

/** An operation was queued in a scope's outbox (offline writers, the older queue). */
export const PENDING_ENQUEUED_EVENT = 'n6:pending-enqueued';
/** The sync engine's push had operations accepted. */
export const SYNC_PUSHED_EVENT = 'n6:sync-pushed';
/** The realtime channel opened (no detail); the sync engine and the dental replica start a sync on it. */
export const REALTIME_OPEN_EVENT = 'orvane:realtime-open';
/** The realtime channel closed or failed. */
export const REALTIME_CLOSE_EVENT = 'orvane:realtime-close';
/** The service announced dental changes for a tenant; the dental replica pulls them. */
export const DENTAL_CHANGES_EVENT = 'n6:dental-changes';
/** The dental replica applied pulled changes (or rebuilt): the clinic screens refresh what they touch. */
export const DENTAL_SYNC_APPLIED_EVENT = 'orvane:dental-sync-applied';
/** A local session was confirmed by the service (no detail). */
export const OFFLINE_RUNTIME_PROMOTED_EVENT = 'n6:offline-runtime-promoted';
/** A call was answered 401 where the call does not allow it. */
export const AUTH_UNAUTHORIZED_EVENT = 'auth:unauthorized';
/** The boot document asks for sign-in at once, skipping discovery (no detail). */
export const LOGIN_REQUEST_EVENT = 'n6:dental-login-request';

export interface PendingEnqueuedDetail {
  scopeKey: string;
}

export interface SyncPushedDetail {
  scopeKey: string;
  /** How many operations the service accepted. */
  accepted: number;
}

export interface RealtimeCloseDetail {
  type: 'close' | 'error';
  /** The close code; only for `type` "close". */
  code?: number;
}

export interface DentalChangesDetail {
  tenantId: string;
  /** The change-log event id the service named (the message's `resourceId`), or null. */
  latestEventId: string | null;
}

/** What a pulled change touched, for the screens' cache refresh: the patient or material it belongs to. */
export interface DentalChangeSummary {
  entityType: string;
  entityId: string;
  patientId: string | null;
  materialId: string | null;
  op: 'upsert' | 'delete';
}

export interface DentalSyncAppliedDetail {
  scopeKey: string;
  tenantId: string;
  /** A rebuild: every clinic view refreshes. */
  fullRefresh: boolean;
  entityTypes: string[];
  fileEntityTypes: string[];
  changes: DentalChangeSummary[];
}

export interface UnauthorizedDetail {
  route: string;
  method: string;
  requestId: string;
  /** The host's session epoch under which the refused request was sent (hosts before epochs report none). */
  sessionEpoch?: number;
}

/** Each event's detail; `undefined` for the events that carry none. */
export interface WindowEventDetails {
  [PENDING_ENQUEUED_EVENT]: PendingEnqueuedDetail;
  [SYNC_PUSHED_EVENT]: SyncPushedDetail;
  [REALTIME_OPEN_EVENT]: undefined;
  [REALTIME_CLOSE_EVENT]: RealtimeCloseDetail;
  [DENTAL_CHANGES_EVENT]: DentalChangesDetail;
  [DENTAL_SYNC_APPLIED_EVENT]: DentalSyncAppliedDetail;
  [OFFLINE_RUNTIME_PROMOTED_EVENT]: undefined;
  [AUTH_UNAUTHORIZED_EVENT]: UnauthorizedDetail;
  [LOGIN_REQUEST_EVENT]: undefined;
}

export type WindowEventName = keyof WindowEventDetails;

/** The web view's window, when there is one. */
export function defaultEventTarget(): EventTarget | null {
  return typeof window === 'undefined' ? null : window;
}

/** Dispatches `name` with its detail on `target` (the window unless told; nothing without one). */
export function dispatchWindowEvent<Name extends WindowEventName>(
  name: Name,
  detail: WindowEventDetails[Name],
  target: EventTarget | null = defaultEventTarget(),
): void {
  target?.dispatchEvent(new CustomEvent(name, { detail }));
}

/**
 * Calls `handler` with each `name` event's detail; returns the function that
 * stops listening. A detail dispatched by name from outside this module (an
 * end-to-end test, the boot document) is passed as it came, unchecked: a
 * handler that relies on its shape checks it.
 */
export function onWindowEvent<Name extends WindowEventName>(
  name: Name,
  handler: (detail: WindowEventDetails[Name] | undefined, event: Event) => void,
  target: EventTarget | null = defaultEventTarget(),
): () => void {
  if (!target) return () => undefined;
  const listener = (event: Event) => handler(event instanceof CustomEvent ? (event.detail as WindowEventDetails[Name] | undefined) : undefined, event);
  target.addEventListener(name, listener);
  return () => target.removeEventListener(name, listener);
}
