/**
 * The hybrid logical clock that orders a scope's operations: physical
 * milliseconds (15 digits), a logical counter (8 digits), the device id and
 * the operation id, all lower case and joined by ":". The scope metadata keeps
 * the first two parts of the last value issued or observed (`hlcLast`) and the
 * highest server time seen (`trustedServerTimeMs`), so a local clock running
 * behind the service never produces stamps older than what it has seen.
 */
import type { LocalDatabase } from '../localDatabase';
import type { LocalScopeKey } from '../scopeKey';
import { PendingOperationError } from './pendingOperationErrors';

export const HLC_PHYSICAL_DIGITS = 15;
export const HLC_LOGICAL_DIGITS = 8;
export const HLC_LOGICAL_MAX = 99_999_999;
export const HLC_PHYSICAL_MAX = 999_999_999_999_999;

export interface HlcValue {
  physical: number;
  logical: number;
}

export interface HlcStamp extends HlcValue {
  deviceId: string;
  operationId: string;
}

const VALUE_PATTERN = /^(\d{15}):(\d{8})(?::|$)/;
const STAMP_PATTERN = /^(\d{15}):(\d{8}):([^:A-Z]+):([^:A-Z]+)$/;

function isPart(value: number, max: number): boolean {
  return Number.isInteger(value) && value >= 0 && value <= max;
}

export function formatHlcValue({ physical, logical }: HlcValue): string {
  if (!isPart(physical, HLC_PHYSICAL_MAX) || !isPart(logical, HLC_LOGICAL_MAX)) throw new PendingOperationError('HLC_INVALID_CLOCK');
  return `${String(physical).padStart(HLC_PHYSICAL_DIGITS, '0')}:${String(logical).padStart(HLC_LOGICAL_DIGITS, '0')}`;
}

export function formatHlcStamp(stamp: HlcStamp): string {
  return `${formatHlcValue(stamp)}:${stamp.deviceId.toLowerCase()}:${stamp.operationId.toLowerCase()}`;
}

/** The first two parts of a stored value or a whole stamp; null when the text is not one. */
export function parseHlcValue(text: unknown): HlcValue | null {
  if (typeof text !== 'string') return null;
  const match = VALUE_PATTERN.exec(text);
  if (!match) return null;
  return { physical: Number(match[1]), logical: Number(match[2]) };
}

export function parseHlcStamp(text: unknown): HlcStamp | null {
  if (typeof text !== 'string') return null;
  const match = STAMP_PATTERN.exec(text);
  if (!match) return null;
  return { physical: Number(match[1]), logical: Number(match[2]), deviceId: match[3] ?? '', operationId: match[4] ?? '' };
}

/** Orders by physical part, then logical part. */
export function compareHlcValues(a: HlcValue, b: HlcValue): number {
  return a.physical - b.physical || a.logical - b.logical;
}

/** Orders by physical and logical part, then device id and operation id as texts. */
export function compareHlcStamps(a: HlcStamp, b: HlcStamp): number {
  return (
    compareHlcValues(a, b) ||
    (a.deviceId < b.deviceId ? -1 : a.deviceId > b.deviceId ? 1 : 0) ||
    (a.operationId < b.operationId ? -1 : a.operationId > b.operationId ? 1 : 0)
  );
}

/** The value after `last` at wall time `wallMs`: the wall time when it is later, else one logical step on. */
export function nextHlcValue(last: HlcValue | null, wallMs: number): HlcValue {
  const next = last === null || wallMs > last.physical ? { physical: wallMs, logical: 0 } : { physical: last.physical, logical: last.logical + 1 };
  if (!isPart(next.physical, HLC_PHYSICAL_MAX) || !isPart(next.logical, HLC_LOGICAL_MAX)) throw new PendingOperationError('HLC_INVALID_CLOCK');
  return next;
}

/**
 * Issues the next stamp of the scope for a device and operation and stores its
 * value as `hlcLast`. Joins the caller's transaction when one over
 * `scopeMeta` is running (the enqueue), so the stamp commits with the record.
 */
export function issueHlcStamp(
  db: LocalDatabase,
  scopeKey: LocalScopeKey,
  deviceId: string,
  operationId: string,
  wallClockMs: number = Date.now(),
): Promise<string> {
  return db.transaction('rw', db.scopeMeta, async () => {
    const meta = await db.scopeMeta.get(scopeKey);
    if (!meta) throw new PendingOperationError('HLC_SCOPE_META_MISSING');
    let wall = Math.floor(wallClockMs);
    if (typeof meta.trustedServerTimeMs === 'number') wall = Math.max(wall, meta.trustedServerTimeMs);
    const next = nextHlcValue(parseHlcValue(meta.hlcLast), wall);
    await db.scopeMeta.update(scopeKey, { hlcLast: formatHlcValue(next) });
    return formatHlcStamp({ ...next, deviceId, operationId });
  });
}

/**
 * Takes in a time the clinic service reported: `hlcLast` becomes the later of
 * itself and (server milliseconds, 0), and `trustedServerTimeMs` the larger of
 * itself and the server milliseconds. A time that does not parse, and a scope
 * without metadata, change nothing.
 */
export async function observeServerTime(db: LocalDatabase, scopeKey: LocalScopeKey, serverTimeIso: string): Promise<void> {
  const serverMs = Math.floor(Date.parse(serverTimeIso));
  if (!isPart(serverMs, HLC_PHYSICAL_MAX)) return;
  await db.transaction('rw', db.scopeMeta, async () => {
    const meta = await db.scopeMeta.get(scopeKey);
    if (!meta) return;
    const observed: HlcValue = { physical: serverMs, logical: 0 };
    const last = parseHlcValue(meta.hlcLast);
    const later = last !== null && compareHlcValues(last, observed) >= 0 ? last : observed;
    await db.scopeMeta.update(scopeKey, {
      hlcLast: formatHlcValue(later),
      trustedServerTimeMs: Math.max(meta.trustedServerTimeMs ?? 0, serverMs),
    });
  });
}
