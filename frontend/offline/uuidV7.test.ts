import { describe, expect, it } from 'vitest';
import { createUuidV7 } from './uuidV7';

describe('createUuidV7', () => {
  it('puts the milliseconds first, then version 7 and variant 10', () => {
    const id = createUuidV7(0x0190_a1b2_c3d4);
    expect(id).toMatch(/^0190a1b2-c3d4-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  });

  it('fills the rest with random bits', () => {
    const ids = new Set(Array.from({ length: 50 }, () => createUuidV7(1_700_000_000_000)));
    expect(ids.size).toBe(50);
  });

  it('sorts by creation time', () => {
    expect(createUuidV7(1_700_000_000_000) < createUuidV7(1_700_000_000_001)).toBe(true);
  });
});
