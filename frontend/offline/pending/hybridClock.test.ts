import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { LocalDatabase } from '../localDatabase';
import {
  compareHlcStamps,
  formatHlcStamp,
  issueHlcStamp,
  nextHlcValue,
  observeServerTime,
  parseHlcStamp,
  parseHlcValue,
  type HlcValue,
} from './hybridClock';
import { isPendingOperationError } from './pendingOperationErrors';
import { DEVICE, SCOPE, openScopedDatabase } from './testPendingEnvironment';

const OPERATION = '0190d000-0000-7000-8000-0000000000aa';
const T = Date.UTC(2026, 2, 1, 9, 0, 0);
const HOUR = 3_600_000;

let db: LocalDatabase;
beforeEach(async () => {
  db = await openScopedDatabase();
});
afterEach(() => db.close());

async function hlcLast(): Promise<HlcValue | null> {
  return parseHlcValue((await db.scopeMeta.get(SCOPE))?.hlcLast);
}

describe('clock stamps', () => {
  it('are 15 + 8 digits, the device and the operation, in lower case, and parse back', () => {
    const stamp = formatHlcStamp({ physical: 1234, logical: 7, deviceId: DEVICE.toUpperCase(), operationId: OPERATION.toUpperCase() });
    expect(stamp).toBe(`000000000001234:00000007:${DEVICE}:${OPERATION}`);
    expect(parseHlcStamp(stamp)).toEqual({ physical: 1234, logical: 7, deviceId: DEVICE, operationId: OPERATION });
    expect(parseHlcValue('000000000001234:00000007')).toEqual({ physical: 1234, logical: 7 });
    expect(parseHlcValue('1234:7')).toBeNull();
    expect(parseHlcStamp(`000000000001234:00000007:${DEVICE.toUpperCase()}:${OPERATION}`)).toBeNull();
  });

  it('order by physical, logical, device, then operation', () => {
    const stamp = (physical: number, logical: number, deviceId = 'a', operationId = 'a') => ({ physical, logical, deviceId, operationId });
    expect(compareHlcStamps(stamp(1, 9), stamp(2, 0))).toBeLessThan(0);
    expect(compareHlcStamps(stamp(2, 1), stamp(2, 0))).toBeGreaterThan(0);
    expect(compareHlcStamps(stamp(2, 1, 'a'), stamp(2, 1, 'b'))).toBeLessThan(0);
    expect(compareHlcStamps(stamp(2, 1, 'a', 'b'), stamp(2, 1, 'a', 'a'))).toBeGreaterThan(0);
    expect(compareHlcStamps(stamp(2, 1), stamp(2, 1))).toBe(0);
  });

  it.each<[string, HlcValue | null, number, HlcValue | string]>([
    ['no last value', null, 500, { physical: 500, logical: 0 }],
    ['wall time ahead of the last value', { physical: 400, logical: 9 }, 500, { physical: 500, logical: 0 }],
    ['wall time equal to the last value', { physical: 500, logical: 3 }, 500, { physical: 500, logical: 4 }],
    ['wall time behind the last value', { physical: 900, logical: 0 }, 500, { physical: 900, logical: 1 }],
    ['a logical part past 99999999', { physical: 900, logical: 99_999_999 }, 500, 'HLC_INVALID_CLOCK'],
    ['a negative wall time', null, -1, 'HLC_INVALID_CLOCK'],
    ['a wall time past 15 digits', null, 1e15, 'HLC_INVALID_CLOCK'],
  ])('next value with %s', (_case, last, wall, expected) => {
    if (typeof expected === 'string') {
      expect(() => nextHlcValue(last, wall)).toThrow(expected);
    } else {
      expect(nextHlcValue(last, wall)).toEqual(expected);
    }
  });
});

describe('issuing stamps', () => {
  it('stores the value it issued and counts up within one millisecond', async () => {
    const first = await issueHlcStamp(db, SCOPE, DEVICE, OPERATION, T);
    const second = await issueHlcStamp(db, SCOPE, DEVICE, OPERATION, T);
    expect(parseHlcStamp(first)).toMatchObject({ physical: T, logical: 0 });
    expect(parseHlcStamp(second)).toMatchObject({ physical: T, logical: 1 });
    expect(await hlcLast()).toEqual({ physical: T, logical: 1 });
  });

  it('treats an unreadable stored value as none', async () => {
    await db.scopeMeta.update(SCOPE, { hlcLast: 'garbage' });
    expect(parseHlcStamp(await issueHlcStamp(db, SCOPE, DEVICE, OPERATION, T))).toMatchObject({ physical: T, logical: 0 });
  });

  it('fails without scope metadata, and on an exhausted counter without storing anything', async () => {
    const missing = await issueHlcStamp(db, `${SCOPE.slice(0, -1)}f`, DEVICE, OPERATION, T).catch((error: unknown) => error);
    expect(isPendingOperationError(missing, 'HLC_SCOPE_META_MISSING')).toBe(true);
    await db.scopeMeta.update(SCOPE, { hlcLast: `${String(T).padStart(15, '0')}:99999999` });
    await expect(issueHlcStamp(db, SCOPE, DEVICE, OPERATION, T)).rejects.toThrow('HLC_INVALID_CLOCK');
    expect(await hlcLast()).toEqual({ physical: T, logical: 99_999_999 });
  });

  it('with the local clock an hour behind an observed server time, carries the server time and increasing logical parts', async () => {
    await observeServerTime(db, SCOPE, new Date(T).toISOString());
    const stamps = [];
    for (let index = 0; index < 3; index += 1) stamps.push(parseHlcStamp(await issueHlcStamp(db, SCOPE, DEVICE, OPERATION, T - HOUR)));
    expect(stamps).toEqual([1, 2, 3].map((logical) => ({ physical: T, logical, deviceId: DEVICE, operationId: OPERATION })));
    // Once the local clock passes the server time, it leads again.
    expect(parseHlcStamp(await issueHlcStamp(db, SCOPE, DEVICE, OPERATION, T + 5))).toMatchObject({ physical: T + 5, logical: 0 });
  });
});

describe('observing server time', () => {
  it('keeps the later value and the highest server time', async () => {
    await issueHlcStamp(db, SCOPE, DEVICE, OPERATION, T);
    await issueHlcStamp(db, SCOPE, DEVICE, OPERATION, T);
    await observeServerTime(db, SCOPE, new Date(T - HOUR).toISOString());
    expect(await hlcLast()).toEqual({ physical: T, logical: 1 });
    expect((await db.scopeMeta.get(SCOPE))?.trustedServerTimeMs).toBe(T - HOUR);
    await observeServerTime(db, SCOPE, new Date(T + HOUR).toISOString());
    await observeServerTime(db, SCOPE, new Date(T).toISOString());
    expect(await hlcLast()).toEqual({ physical: T + HOUR, logical: 0 });
    expect((await db.scopeMeta.get(SCOPE))?.trustedServerTimeMs).toBe(T + HOUR);
  });

  it('ignores a time that does not parse', async () => {
    await observeServerTime(db, SCOPE, 'not a time');
    const meta = await db.scopeMeta.get(SCOPE);
    expect(meta?.hlcLast ?? null).toBeNull();
    expect(meta?.trustedServerTimeMs ?? null).toBeNull();
  });
});
