// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import {
  ownedSnapshot,
  parseWorkspaceSnapshot,
  readWorkspaceSnapshot,
  updateOwnedSnapshot,
  workspaceSnapshotKey,
  writeWorkspaceSnapshot,
} from './workspaceSnapshot';

const VALID = { tenantId: 't1', userId: 'u1', permissions: ['tenant:read'], configuration: {}, configurationVersionNumber: 4, savedAt: 'x' };

beforeEach(() => localStorage.clear());

describe('workspace snapshot validity', () => {
  it.each<[string, unknown]>([
    ['another tenant id than the key', { ...VALID, tenantId: 't2' }],
    ['permissions that are not a list', { ...VALID, permissions: 'tenant:read' }],
    ['a configuration that is a list', { ...VALID, configuration: [] }],
    ['a configuration that is null', { ...VALID, configuration: null }],
    ['no object at all', 'snapshot'],
  ])('reads %s as absent', (_case, value) => {
    expect(parseWorkspaceSnapshot('t1', value)).toBeNull();
  });

  it('reads a userId that is not text as null', () => {
    expect(parseWorkspaceSnapshot('t1', { ...VALID, userId: 42 })?.userId).toBeNull();
  });

  it('reads unparsable stored text as absent and survives storage failures', () => {
    localStorage.setItem(workspaceSnapshotKey('t1'), '{not json');
    expect(readWorkspaceSnapshot('t1')).toBeNull();
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('QuotaExceededError');
    });
    expect(() => writeWorkspaceSnapshot('t1', VALID)).not.toThrow();
    vi.restoreAllMocks();
  });

  it('writes under the tenant key with the time it was saved', () => {
    writeWorkspaceSnapshot('t1', VALID);
    const stored = JSON.parse(localStorage.getItem('orvane.workspaceSnapshot:t1') ?? '{}') as Record<string, unknown>;
    expect(stored).toMatchObject({ tenantId: 't1', userId: 'u1', permissions: ['tenant:read'] });
    expect(Number.isNaN(Date.parse(String(stored.savedAt)))).toBe(false);
  });
});

describe('snapshot ownership', () => {
  it('gives a snapshot only to the user it was written for', () => {
    writeWorkspaceSnapshot('t1', VALID);
    expect(ownedSnapshot('t1', 'u1')).not.toBeNull();
    expect(ownedSnapshot('t1', 'u2')).toBeNull();
    expect(ownedSnapshot('t1', null)).toBeNull();
  });

  it('replaces another user’s snapshot instead of relabelling it', () => {
    writeWorkspaceSnapshot('t1', { ...VALID, configuration: { 'theme.mode': 'dark' } });
    updateOwnedSnapshot('t1', 'u2', { permissions: ['party:read'] });
    expect(readWorkspaceSnapshot('t1')).toMatchObject({ userId: 'u2', permissions: ['party:read'], configuration: {}, configurationVersionNumber: null });
  });

  it('keeps the rest of the user’s own snapshot when one part changes', () => {
    writeWorkspaceSnapshot('t1', { ...VALID, configuration: { 'theme.mode': 'dark' } });
    updateOwnedSnapshot('t1', 'u1', { permissions: ['party:read'] });
    expect(readWorkspaceSnapshot('t1')).toMatchObject({ permissions: ['party:read'], configuration: { 'theme.mode': 'dark' }, configurationVersionNumber: 4 });
  });
});
