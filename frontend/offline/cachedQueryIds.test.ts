import { describe, expect, it } from 'vitest';
import { cachedQueryDocumentId } from './cachedQueryIds';

describe('cachedQueryDocumentId', () => {
  it('holds a SHA-256 of the query, never the query text', async () => {
    const id = await cachedQueryDocumentId('dental-patients', { search: 'Mona Hassan', page: 2 });
    expect(id).toMatch(/^dental-patients:[0-9a-f]{64}$/);
    expect(id).not.toContain('Mona');
  });

  it('gives equal queries one id whatever their key order, and different queries different ids', async () => {
    const ids = await Promise.all([
      cachedQueryDocumentId('q', { a: 1, b: { c: [1, 2], d: 'x' } }),
      cachedQueryDocumentId('q', { b: { d: 'x', c: [1, 2] }, a: 1 }),
      cachedQueryDocumentId('q', { a: 1, b: { c: [2, 1], d: 'x' } }),
      cachedQueryDocumentId('q', { a: '1', b: { c: [1, 2], d: 'x' } }),
    ]);
    expect(ids[1]).toBe(ids[0]);
    expect(new Set(ids).size).toBe(3);
  });
});
