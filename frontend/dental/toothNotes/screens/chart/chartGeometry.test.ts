import { describe, expect, it } from 'vitest';
import { dragOver, moveFocus, startDrag, toggleTooth } from './toothSelection';
import { ARCH_PLACEMENTS, BOARD_WIDTH, CHART_ORDER, FDI_PERMANENT_TOOTH_IDS, FdiToothIdSchema, jawOf, TOOTH_PLACEMENTS, toothType, type FdiToothId } from './teeth';

describe('the teeth', () => {
  it.each([
    [11, 'incisor', 'upper'],
    [22, 'incisor', 'upper'],
    [33, 'canine', 'lower'],
    [44, 'premolar', 'lower'],
    [15, 'premolar', 'upper'],
    [26, 'molar', 'upper'],
    [48, 'molar', 'lower'],
  ] as const)('%i is an %s of the %s arch', (id, type, jaw) => {
    expect(toothType(id)).toBe(type);
    expect(jawOf(id)).toBe(jaw);
  });

  it('accepts only the 32 permanent numbers', () => {
    expect(FDI_PERMANENT_TOOTH_IDS).toHaveLength(32);
    expect(new Set(CHART_ORDER)).toEqual(new Set(FDI_PERMANENT_TOOTH_IDS));
    for (const bad of [10, 19, 51, 0, 11.5]) expect(FdiToothIdSchema.safeParse(bad).success).toBe(false);
    expect(FdiToothIdSchema.safeParse(38).success).toBe(true);
  });

  it('scales each arch into its half, centred, with the patient’s right on the viewer’s left', () => {
    const upper = ARCH_PLACEMENTS.upper;
    expect(upper.scale).toBeCloseTo(Math.min(795 / 2184.921216392758, 430 / 1967.606332227407), 10);
    expect(ARCH_PLACEMENTS.lower.offsetY).toBeGreaterThanOrEqual(470);
    const centre = (id: FdiToothId) => TOOTH_PLACEMENTS.get(id)?.centre ?? { x: NaN, y: NaN };
    expect(centre(18).x).toBeLessThan(BOARD_WIDTH / 2);
    expect(centre(28).x).toBeGreaterThan(BOARD_WIDTH / 2);
    expect(centre(48).x).toBeLessThan(BOARD_WIDTH / 2);
    expect(centre(11).y).toBeLessThan(centre(16).y);
    expect(centre(41).y).toBeGreaterThan(centre(46).y);
    // Tooth 11's box: (801 + 146) × r + offset.
    expect(centre(11).x).toBeCloseTo(upper.offsetX + 947 * upper.scale, 6);
    const incisor = TOOTH_PLACEMENTS.get(11);
    expect(incisor?.label.y).toBeLessThan(incisor?.centre.y ?? 0);
  });
});

describe('choosing teeth', () => {
  it('toggles in multi mode; in single mode selects only the tooth, and clears when it was the only one', () => {
    expect([...toggleTooth(new Set([11, 12]), 12)]).toEqual([11]);
    expect([...toggleTooth(new Set([11]), 21)]).toEqual([11, 21]);
    expect([...toggleTooth(new Set([11, 12]), 21, false)]).toEqual([21]);
    expect([...toggleTooth(new Set([21]), 21, false)]).toEqual([]);
  });

  it('selects every tooth a drag from an unselected tooth passes, once each', () => {
    const passed: FdiToothId[] = [18, 17, 16, 15, 14, 13, 12, 11];
    const started = startDrag(new Set(), passed[0] as FdiToothId);
    const { gesture } = started;
    let { selection } = started;
    for (const id of [...passed.slice(1), 12, 13] as FdiToothId[]) selection = dragOver(gesture, selection, id);
    expect([...selection].sort()).toEqual([...passed].sort());
    expect(gesture.moved).toBe(true);
  });

  it('deselects the teeth a drag from a selected tooth passes, and a tooth passed twice is not toggled back', () => {
    const started = startDrag(new Set([11, 12, 13, 21]), 11);
    const { gesture } = started;
    let { selection } = started;
    expect(gesture.mode).toBe('deselect');
    for (const id of [12, 22, 12] as FdiToothId[]) selection = dragOver(gesture, selection, id);
    expect([...selection].sort()).toEqual([13, 21]);
  });

  it.each([
    [21, 'ArrowUp', 31],
    [31, 'ArrowUp', 21],
    [21, 'ArrowDown', 31],
    [18, 'ArrowLeft', 38],
    [38, 'ArrowRight', 18],
    [11, 'ArrowRight', 21],
    [48, 'ArrowUp', 18],
  ] as const)('moves the focus from %i with %s to %i', (from, key, to) => {
    expect(moveFocus(from, key)).toBe(to);
  });
});
