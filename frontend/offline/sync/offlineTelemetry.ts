/**
 * Counters and gauges that the offline engine records as it works, sent to the
 * clinic service now and then. Nothing here identifies a patient: only event
 * names, short upper-case reasons and numbers.
 */
import { z } from 'zod';

export const OFFLINE_TELEMETRY_EVENTS = [
  'sync_cycle_succeeded',
  'sync_cycle_failed',
  'push_conflict',
  'push_failed',
  'push_deferred',
  'install_succeeded',
  'install_failed',
  'update_succeeded',
  'update_failed',
  'replica_validation_failed',
  'upload_integrity_failed',
  'download_integrity_failed',
  'cursor_expired',
  'rebootstrap_completed',
  'rebootstrap_deferred',
  'runtime_promoted',
  'capability_rejected',
  'capability_refreshed',
  'realtime_hint_received',
  'legacy_desktop_bootstrap_used',
  'legacy_rest_replay_used',
] as const;
export type OfflineTelemetryEvent = (typeof OFFLINE_TELEMETRY_EVENTS)[number];

export const OFFLINE_TELEMETRY_GAUGES = [
  'syncLagMs',
  'pendingOperationCount',
  'oldestPendingAgeMs',
  'failedOperationCount',
  'conflictOperationCount',
] as const;
export type OfflineTelemetryGauge = (typeof OFFLINE_TELEMETRY_GAUGES)[number];
export type OfflineGauges = Partial<Record<OfflineTelemetryGauge, number | null>>;

export const OFFLINE_TELEMETRY_MAX_COUNTERS = 64;
export const OFFLINE_TELEMETRY_MAX_COUNT = 100_000;
export const OFFLINE_TELEMETRY_FLUSH_INTERVAL_MS = 300_000;
export const OFFLINE_TELEMETRY_REASON_PATTERN = /^[A-Z][A-Z0-9_]{0,47}$/;
export const OFFLINE_TELEMETRY_ROUTE = '/tenant/offline/telemetry';
export const OFFLINE_TELEMETRY_REJECTED = 'OFFLINE_TELEMETRY_REJECTED';
const UNKNOWN_REASON = 'UNKNOWN';

const CounterSchema = z.object({
  event: z.enum(OFFLINE_TELEMETRY_EVENTS),
  reason: z.string().regex(OFFLINE_TELEMETRY_REASON_PATTERN).optional(),
  count: z.number().int().min(1).max(OFFLINE_TELEMETRY_MAX_COUNT),
});
export const OfflineTelemetryBodySchema = z.object({
  runtime: z.enum(['desktop', 'web']),
  counters: z.array(CounterSchema).max(OFFLINE_TELEMETRY_MAX_COUNTERS),
  gauges: z.partialRecord(z.enum(OFFLINE_TELEMETRY_GAUGES), z.number().int().min(0).nullable()),
});
export type OfflineTelemetryBody = z.infer<typeof OfflineTelemetryBodySchema>;
export type OfflineTelemetryCounter = z.infer<typeof CounterSchema>;

interface TelemetryState {
  counters: Map<string, OfflineTelemetryCounter>;
  gauges: OfflineGauges;
  lastFlushAt: number | null;
  lastSuccessAt: number | null;
  flushing: Promise<boolean> | null;
}

function freshState(): TelemetryState {
  return { counters: new Map(), gauges: {}, lastFlushAt: null, lastSuccessAt: null, flushing: null };
}

let state = freshState();

function normalizedReason(reason: string | null | undefined): string | undefined {
  if (reason === undefined || reason === null || reason === '') return undefined;
  const upper = reason.toUpperCase();
  return OFFLINE_TELEMETRY_REASON_PATTERN.test(upper) ? upper : UNKNOWN_REASON;
}

/** The reason of an error: its message up to the first ":" when that reads as a reason, else "UNKNOWN". */
export function offlineTelemetryReason(error: unknown): string {
  const message = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
  const head = message.split(':', 1)[0]?.trim() ?? '';
  return OFFLINE_TELEMETRY_REASON_PATTERN.test(head) ? head : UNKNOWN_REASON;
}

export function recordOfflineEvent(event: OfflineTelemetryEvent, reason?: string | null): void {
  const normalized = normalizedReason(reason);
  const key = `${event}|${normalized ?? ''}`;
  const existing = state.counters.get(key);
  if (existing) {
    existing.count = Math.min(OFFLINE_TELEMETRY_MAX_COUNT, existing.count + 1);
    return;
  }
  if (state.counters.size >= OFFLINE_TELEMETRY_MAX_COUNTERS) return;
  state.counters.set(key, normalized === undefined ? { event, count: 1 } : { event, reason: normalized, count: 1 });
}

export function setOfflineGauges(gauges: Readonly<Record<string, unknown>>): void {
  for (const name of OFFLINE_TELEMETRY_GAUGES) {
    if (!Object.hasOwn(gauges, name)) continue;
    const value = gauges[name];
    if (value === null) state.gauges[name] = null;
    else if (typeof value === 'number' && Number.isFinite(value)) state.gauges[name] = Math.max(0, Math.round(value));
  }
}

export function noteOfflineSyncSucceeded(now: number = Date.now()): void {
  recordOfflineEvent('sync_cycle_succeeded');
  if (state.lastSuccessAt !== null) {
    const lag = Math.max(0, now - state.lastSuccessAt);
    const current = state.gauges.syncLagMs;
    if (typeof current !== 'number' || lag > current) state.gauges.syncLagMs = lag;
  }
  state.lastSuccessAt = now;
}

export function snapshotOfflineTelemetry(): { counters: OfflineTelemetryCounter[]; gauges: OfflineGauges } {
  return { counters: [...state.counters.values()].map((counter) => ({ ...counter })), gauges: { ...state.gauges } };
}

export interface FlushOfflineTelemetryOptions {
  runtime: 'desktop' | 'web';
  post: (body: OfflineTelemetryBody) => Promise<void>;
  force?: boolean;
  now?: number;
}

function restore(counters: readonly OfflineTelemetryCounter[]): void {
  for (const counter of counters) {
    const key = `${counter.event}|${counter.reason ?? ''}`;
    const existing = state.counters.get(key);
    if (existing) existing.count = Math.min(OFFLINE_TELEMETRY_MAX_COUNT, existing.count + counter.count);
    else if (state.counters.size < OFFLINE_TELEMETRY_MAX_COUNTERS) state.counters.set(key, { ...counter });
  }
}

async function flushNow(options: FlushOfflineTelemetryOptions, now: number): Promise<boolean> {
  const counters = [...state.counters.values()].map((counter) => ({ ...counter }));
  const parsed = OfflineTelemetryBodySchema.safeParse({ runtime: options.runtime, counters, gauges: { ...state.gauges } });
  state.counters.clear();
  if (!parsed.success) return false;
  delete state.gauges.syncLagMs;
  state.lastFlushAt = now;
  try {
    await options.post(parsed.data);
    return true;
  } catch {
    restore(counters);
    return false;
  }
}

/** Sends what was recorded, at most once per interval unless forced; a failed send keeps the counters. */
export function flushOfflineTelemetry(options: FlushOfflineTelemetryOptions): Promise<boolean> {
  const now = options.now ?? Date.now();
  if (state.flushing) return state.flushing;
  if (!options.force && state.lastFlushAt !== null && now - state.lastFlushAt < OFFLINE_TELEMETRY_FLUSH_INTERVAL_MS) {
    return Promise.resolve(false);
  }
  if (state.counters.size === 0) return Promise.resolve(false);
  state.flushing = flushNow(options, now).finally(() => {
    state.flushing = null;
  });
  return state.flushing;
}

/** Forgets everything recorded (tests, sign-out). */
export function resetOfflineTelemetry(): void {
  state = freshState();
}
