import { describe, expect, it } from 'vitest';
import { ARCH_SIZES, TOOTH_BOXES, TOOTH_IDS, mirrorTooth, toothJaw } from './toothBoxes.mjs';
import { toothDrawing, toothSvg } from './toothSvg.mjs';

interface Point {
  x: number;
  y: number;
}

/** Where a crown point lands in the picture. */
function place(matrix: number[], p: Point): Point {
  const [a = 0, b = 0, c = 0, d = 0, e = 0, f = 0] = matrix;
  return { x: a * p.x + c * p.y + e, y: b * p.x + d * p.y + f };
}

describe('tooth pictures', () => {
  it('draws each of the 32 permanent teeth inside a picture the size of its chart box', () => {
    expect(TOOTH_IDS).toHaveLength(32);
    for (const id of TOOTH_IDS) {
      const drawing = toothDrawing(id);
      const [, , boxWidth = 0, boxHeight = 0] = TOOTH_BOXES[id as keyof typeof TOOTH_BOXES];
      expect(Math.abs(drawing.width - boxWidth)).toBeLessThanOrEqual(1);
      expect(Math.abs(drawing.height - boxHeight)).toBeLessThanOrEqual(1);
      expect(toothSvg(id)).toMatch(new RegExp(`^<svg [^>]*viewBox="0 0 ${drawing.width} ${drawing.height}"`));
      for (const p of drawing.shape.outline.map((q: Point) => place(drawing.matrix, q))) {
        expect(p.x, `tooth ${id}`).toBeGreaterThan(0);
        expect(p.x, `tooth ${id}`).toBeLessThan(drawing.width);
        expect(p.y, `tooth ${id}`).toBeGreaterThan(0);
        expect(p.y, `tooth ${id}`).toBeLessThan(drawing.height);
      }
    }
  });

  it('turns each crown so that its cheek or lip side faces away from the middle of its arch', () => {
    for (const id of TOOTH_IDS) {
      const { matrix, width, height } = toothDrawing(id);
      const [x = 0, y = 0] = TOOTH_BOXES[id as keyof typeof TOOTH_BOXES];
      const arch = ARCH_SIZES[toothJaw(id)];
      const centre = place(matrix, { x: 0, y: 0 });
      const buccal = place(matrix, { x: 0, y: -1 });
      const away = { x: x + width / 2 - arch.width / 2, y: y + height / 2 - arch.height / 2 };
      expect((buccal.x - centre.x) * away.x + (buccal.y - centre.y) * away.y, `tooth ${id}`).toBeGreaterThan(0);
    }
  });

  it('draws the left side as the mirror image of the right side', () => {
    for (const id of TOOTH_IDS.filter((t) => [2, 3].includes(Math.floor(t / 10)))) {
      const left = toothDrawing(id);
      const right = toothDrawing(mirrorTooth(id));
      expect([left.width, left.height]).toEqual([right.width, right.height]);
      expect(left.shape).toEqual(right.shape);
      for (const p of right.shape.outline) {
        const r = place(right.matrix, p);
        const l = place(left.matrix, p);
        expect(l.x).toBeCloseTo(right.width - r.x, 6);
        expect(l.y).toBeCloseTo(r.y, 6);
      }
    }
  });

  it.each([
    [1, 'incisor'],
    [2, 'incisor'],
    [3, 'canine'],
    [4, 'premolar'],
    [5, 'premolar'],
    [6, 'molar'],
    [7, 'molar'],
    [8, 'molar'],
  ])('draws position %i of every quadrant as a %s', (position, type) => {
    for (const quadrant of [1, 2, 3, 4]) {
      const { type: drawn, shape } = toothDrawing(quadrant * 10 + position);
      expect(drawn).toBe(type);
      const cusps = shape.cusps.length;
      if (type === 'incisor') expect(shape.edges).toHaveLength(1); // the incisal edge
      if (type === 'canine') expect(shape.edges).toHaveLength(1); // cusp ridges through the tip
      if (type === 'premolar') expect(cusps).toBe(2);
      if (type === 'molar') expect(cusps).toBeGreaterThanOrEqual(3);
      if (type === 'molar') expect(shape.fissures.length).toBeGreaterThanOrEqual(2);
    }
  });

  it('gives the lower first molars five cusps and the upper ones four', () => {
    expect([16, 26].map((id) => toothDrawing(id).shape.cusps.length)).toEqual([4, 4]);
    expect([36, 46].map((id) => toothDrawing(id).shape.cusps.length)).toEqual([5, 5]);
  });
});
