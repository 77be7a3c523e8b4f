import { describe, expect, it } from 'vitest';
import { DentalReadError } from '../../../offline/replica/dentalReadPath';
import { dentalKeys, keyStartsWith } from './dentalQueryKeys';
import { refreshesAfterScheduleChange } from '../../visits/data/visitQueries';
import { collapseRefreshes } from './dentalRefreshes';
import { dentalReadView, lastSyncBadge } from './readOutcome';
import { refreshesForApplied } from './useSyncedChangeRefresh';

const T = 'tenant-1';

describe('query keys', () => {
  it('make the key without params the prefix of every variant, and nothing else', () => {
    expect(keyStartsWith(dentalKeys.patients(T, { q: 'أمل', page: 2 }), dentalKeys.patients(T))).toBe(true);
    expect(keyStartsWith(dentalKeys.patientPart(T, 'p1', 'timeline'), dentalKeys.patient(T, 'p1'))).toBe(true);
    expect(keyStartsWith(dentalKeys.patient(T, 'p1'), dentalKeys.patients(T))).toBe(false);
    expect(keyStartsWith(dentalKeys.patients('tenant-2'), dentalKeys.all(T))).toBe(false);
  });
});

describe('refreshes', () => {
  it('after a screen’s own appointment change reach the patient only when it is known', () => {
    expect(refreshesAfterScheduleChange(T)).toHaveLength(4);
    expect(refreshesAfterScheduleChange(T, 'p1')).toContainEqual(dentalKeys.patient(T, 'p1'));
  });

  it('after pulled changes collapse duplicates and keys under a listed prefix; a full refresh is the tenant', () => {
    const detail = {
      scopeKey: 's',
      tenantId: T,
      fullRefresh: false,
      entityTypes: ['patient', 'tooth_note', 'inventory_movement'],
      fileEntityTypes: [],
      changes: [
        { entityType: 'patient', entityId: 'p1', patientId: 'p1', materialId: null, op: 'upsert' as const },
        { entityType: 'tooth_note', entityId: 'n1', patientId: 'p1', materialId: null, op: 'upsert' as const },
        { entityType: 'tooth_note', entityId: 'n2', patientId: null, materialId: null, op: 'delete' as const },
      ],
    };
    expect(refreshesForApplied(T, detail)).toEqual([dentalKeys.patients(T), dentalKeys.patient(T, 'p1')]);
    expect(refreshesForApplied(T, { ...detail, fullRefresh: true })).toEqual([dentalKeys.all(T)]);
    expect(collapseRefreshes([dentalKeys.all(T), dentalKeys.patients(T)])).toEqual([dentalKeys.all(T)]);
  });
});

describe('read outcomes', () => {
  it.each([
    [{ loading: true, error: null, hasData: false }, 'loading'],
    [{ loading: false, error: new DentalReadError('CRYPTO_NOT_READY'), hasData: false }, 'loading'],
    [{ loading: false, error: new DentalReadError('DENTAL_OFFLINE_NOT_SYNCED'), hasData: false }, 'not-synced'],
    [{ loading: false, error: Object.assign(new Error('API request failed with status 403'), { status: 403 }), hasData: false }, 'module-disabled'],
    [{ loading: false, error: Object.assign(new Error('API request failed with status 500'), { status: 500 }), hasData: false }, 'error'],
    [{ loading: false, error: Object.assign(new Error('API request failed with status 500'), { status: 500 }), hasData: true }, 'data'],
  ])('%j → %s', (state, kind) => {
    expect(dentalReadView(state).kind).toBe(kind);
  });

  it('show the last-sync badge offline or for a cached copy, not for a replica answer online', () => {
    expect(lastSyncBadge(true, { syncedAt: '2026-12-13T09:00:00Z', fromCache: false }).show).toBe(false);
    expect(lastSyncBadge(true, { syncedAt: '2026-12-13T09:00:00Z', fromCache: true })).toEqual({ show: true, syncedAt: '2026-12-13T09:00:00Z' });
    expect(lastSyncBadge(false, null)).toEqual({ show: true, syncedAt: null });
  });
});
