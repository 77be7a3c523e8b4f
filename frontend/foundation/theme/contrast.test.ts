import { describe, expect, it } from 'vitest';
import { contrastRatio, readableTextColor, relativeLuminance } from './contrast';

describe('contrast', () => {
  it.each([
    ['#ffffff', 1],
    ['#000000', 0],
    ['#808080', 0.2159],
    ['#0a0a0a', 0.003],
  ])('relative luminance of %s', (hex, luminance) => {
    expect(relativeLuminance(hex)).toBeCloseTo(luminance, 4);
  });

  it('gives 21:1 for black on white, in either order', () => {
    expect(contrastRatio('#000000', '#ffffff')).toBeCloseTo(21, 6);
    expect(contrastRatio('#ffffff', '#000000')).toBeCloseTo(21, 6);
  });

  it.each([
    ['#ffff00', '#000000'],
    ['#1d4ed8', '#ffffff'],
    ['#ffffff', '#000000'],
    ['#000000', '#ffffff'],
    ['#777777', '#000000'],
    ['#767676', '#000000'],
    ['#757575', '#ffffff'],
  ])('text on %s is %s', (background, text) => {
    expect(readableTextColor(background)).toBe(text);
  });
});
