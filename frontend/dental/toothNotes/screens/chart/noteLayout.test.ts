import { describe, expect, it } from 'vitest';
import { dropCard, fnv1a, layoutToothNotes, noteColour, NOTE_PALETTE, toothObstacles, type LayoutNote, type PlacedNote } from './noteLayout';
import type { Rect } from './teeth';

const note = (id: string, toothNumbers: number[], manualOffsetX: number | null = null, manualOffsetY: number | null = null): LayoutNote => ({ id, toothNumbers, manualOffsetX, manualOffsetY });

const overlap = (a: Rect, b: Rect) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
const inside = (r: Rect) => r.x >= 18 && r.y >= 18 && r.x + r.width <= 777 && r.y + r.height <= 882;

/** Cards inside the board and apart from each other; with `teethToo`, clear of the teeth as well. */
function expectClear(placed: PlacedNote[], teethToo = true) {
  const teeth = toothObstacles();
  for (const [index, card] of placed.entries()) {
    expect(inside(card.card), `${card.id} inside the board`).toBe(true);
    if (teethToo) expect(teeth.some((tooth) => overlap(card.card, tooth)), `${card.id} clear of the teeth`).toBe(false);
    for (const other of placed.slice(index + 1)) expect(overlap(card.card, other.card), `${card.id} and ${other.id}`).toBe(false);
  }
}

describe('tooth note layout', () => {
  it('places two notes on the same teeth without overlapping each other or the teeth', () => {
    const placed = layoutToothNotes([note('a', [16, 17]), note('b', [16, 17])]);
    expect(placed.map((p) => p.id)).toEqual(['a', 'b']);
    expectClear(placed);
    // Upper right molars: the cards sit outside the arch, on the viewer's left.
    expect(placed.every((p) => p.card.x + p.card.width / 2 < 220)).toBe(true);
  });

  it('places two notes on the upper front teeth off the teeth, the first behind them inside the arch', () => {
    // The upper incisors touch the top of the board: there is no room above them, and the
    // second card finds the nearest free spot of the board instead of covering the teeth.
    const placed = layoutToothNotes([note('a', [11, 21]), note('b', [11, 21])]);
    expectClear(placed);
    expect(placed[0]?.card.y).toBeGreaterThan(91);
  });

  it('keeps a crowded chart clear: one note per tooth group all around both arches', () => {
    const groups = [[18, 17], [16], [15, 14], [13], [12, 11], [21], [22, 23], [24, 25], [26], [27, 28], [48], [47, 46], [45, 44], [43, 42], [41, 31], [32, 33], [34, 35], [36, 37], [38]];
    const placed = layoutToothNotes(groups.map((teeth, index) => note(`n${String(index).padStart(2, '0')}`, teeth)));
    expect(placed).toHaveLength(groups.length);
    expectClear(placed);
  });

  it('leaves out a note whose teeth are all unknown, and draws a note from its known teeth only', () => {
    const placed = layoutToothNotes([note('unknown', [19, 51]), note('partly', [99, 36])]);
    expect(placed.map((p) => [p.id, p.teeth])).toEqual([['partly', [36]]]);
    expect(placed[0]?.threads.map((thread) => thread.toothId)).toEqual([36]);
  });

  it('places a note with zero offsets automatically, and moves one with an offset by that offset when the spot is free', () => {
    const [automatic] = layoutToothNotes([note('x', [16], 0, 0)]);
    const [unmoved] = layoutToothNotes([note('x', [16])]);
    expect(automatic?.card).toEqual(unmoved?.card);
    const [moved] = layoutToothNotes([note('x', [16], -10, 12)]);
    expect(moved?.card.x).toBeCloseTo((automatic?.card.x ?? 0) - 10, 6);
    expect(moved?.card.y).toBeCloseTo((automatic?.card.y ?? 0) + 12, 6);
    expect(moved?.automatic).toEqual(automatic?.automatic);
  });

  it('joins the card to each tooth with a thread ending at the pin, which sits between the card and its teeth', () => {
    const [placed] = layoutToothNotes([note('t', [46, 47])]);
    expect(placed?.threads).toHaveLength(2);
    for (const thread of placed?.threads ?? []) expect(thread.end).toEqual(placed?.pin);
    const centre = { x: (placed?.card.x ?? 0) + (placed?.card.width ?? 0) / 2, y: (placed?.card.y ?? 0) + (placed?.card.height ?? 0) / 2 };
    expect(Math.hypot((placed?.pin.x ?? 0) - centre.x, (placed?.pin.y ?? 0) - centre.y)).toBeCloseTo(18 * (placed?.scale ?? 1), 6);
  });

  it('saves a dropped card as its offset from the automatic spot, never on a tooth', () => {
    const placed = layoutToothNotes([note('a', [11]), note('b', [36])]);
    const a = placed[0] as PlacedNote;
    const dropped = dropCard(a, { x: a.automatic.x + 40, y: a.automatic.y + 5 }, placed);
    expect(dropped.manualOffsetX).toBeCloseTo(dropped.centre.x - a.automatic.x, 6);
    const onTooth = dropCard(a, { x: 397, y: 150 }, placed);
    const card = { x: onTooth.centre.x - a.card.width / 2, y: onTooth.centre.y - a.card.height / 2, width: a.card.width, height: a.card.height };
    expect(toothObstacles().some((tooth) => overlap(card, tooth))).toBe(false);
  });
});

describe('note colours', () => {
  it.each([
    ['', -2128831035],
    ['a', -468965076],
    ['foobar', -1080231576],
  ])('hashes %j with 32-bit FNV-1a', (text, hash) => {
    expect(fnv1a(text)).toBe(hash);
  });

  it('picks the palette entry of the hash', () => {
    expect(noteColour('a')).toBe(NOTE_PALETTE[468965076 % 5]);
  });
});
