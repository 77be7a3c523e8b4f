/**
 * Where tooth-note cards go around the chart: each note's card is placed
 * outside the teeth, away from its arch's centre, near its teeth and clear of
 * the cards placed before it; a card the user moved keeps its offset from its
 * automatic spot when that spot is free. Pins and curved threads join the
 * card to its teeth; its colour comes from the note id.
 */
import { ARCH_CENTRES, BOARD_HEIGHT, BOARD_WIDTH, jawOf, placementOf, type FdiToothId, type Rect, type ToothPlacement } from './teeth';

export const NOTE_BASE_WIDTH = 118;
export const NOTE_BASE_HEIGHT = 74;
export const NOTE_MIN_WIDTH = 97;
export const NOTE_MIN_HEIGHT = 61;
export const NOTE_MAX_WIDTH = 130;
export const NOTE_MAX_HEIGHT = 86;
export const CANVAS_SAFE_MARGIN = 18;
export const TOOTH_SAFE_MARGIN = 8;
export const NOTE_NOTE_GAP = 14;
export const MIN_TOOTH_NOTE_GAP = 70;
export const PREFERRED_NOTE_DISTANCE = 128;
export const COMPACT_PREFERRED_NOTE_DISTANCE = 118;
export const MAX_NOTE_DISTANCE = 168;
export const PIN_GAP = 18;
export const MAX_TANGENTIAL_SHIFT = 120;
export const TANGENT_STEP = 26;
export const RADIAL_OFFSETS = [0, -10, 10, -20, 20, -30, 30, -40, 40, -60, -80, -100] as const;
export const TANGENT_STEPS = [0, 1, -1, 2, -2, 3, -3, 4, -4] as const;
export const SCALE_STEPS = [1, 0.95, 0.9, 0.85, 0.82] as const;
export const MIN_NOTE_SCALE = 0.82;
export const NOTE_PALETTE = ['#c45c5c', '#3b7ea1', '#3d8b6e', '#c4923a', '#7a5ea8'] as const;

const FALLBACK_TANGENT_STEPS = [0, 1, -1, 2, -2, 3, -3, 4, -4, 5, -5] as const;
const FALLBACK_MIN_LIMIT = 48;
const NEGATIVE_DISTANCE_FLOOR = -110;
const NUDGES = [0, 6, -6, 12, -12, 18, -18, 26, -26, 36, -36, 48, -48] as const;
const HALF_DIAGONAL = Math.hypot(NOTE_BASE_WIDTH / 2, NOTE_BASE_HEIGHT / 2);

export interface Point {
  x: number;
  y: number;
}

export interface LayoutNote {
  id: string;
  toothNumbers: readonly number[];
  manualOffsetX: number | null;
  manualOffsetY: number | null;
}

export interface NoteThread {
  toothId: FdiToothId;
  start: Point;
  control: Point;
  end: Point;
}

export interface PlacedNote {
  id: string;
  teeth: FdiToothId[];
  scale: number;
  /** The card's rectangle on the board. */
  card: Rect;
  /** Where the card would be without the user's offset. */
  automatic: Point;
  outward: Point;
  pin: Point;
  threads: NoteThread[];
  colour: string;
}

interface Group {
  note: LayoutNote;
  teeth: ToothPlacement[];
  jaw: 'upper' | 'lower';
  centre: Point;
  outward: Point;
  perpendicular: Point;
  d0: number;
  ideal: Point;
}

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));
const add = (a: Point, b: Point, k = 1): Point => ({ x: a.x + b.x * k, y: a.y + b.y * k });
const distance = (a: Point, b: Point) => Math.hypot(a.x - b.x, a.y - b.y);

export function cardSize(scale: number): { width: number; height: number } {
  const s = clamp(scale, MIN_NOTE_SCALE, 1);
  return { width: clamp(NOTE_BASE_WIDTH * s, NOTE_MIN_WIDTH, NOTE_MAX_WIDTH), height: clamp(NOTE_BASE_HEIGHT * s, NOTE_MIN_HEIGHT, NOTE_MAX_HEIGHT) };
}

function cardAt(centre: Point, scale: number): Rect {
  const { width, height } = cardSize(scale);
  return { x: centre.x - width / 2, y: centre.y - height / 2, width, height };
}

function grow(rect: Rect, by: number): Rect {
  return { x: rect.x - by, y: rect.y - by, width: rect.width + 2 * by, height: rect.height + 2 * by };
}

/** Rectangles that only touch do not overlap. */
function overlaps(a: Rect, b: Rect): boolean {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

const SAFE: Rect = { x: CANVAS_SAFE_MARGIN, y: CANVAS_SAFE_MARGIN, width: BOARD_WIDTH - 2 * CANVAS_SAFE_MARGIN, height: BOARD_HEIGHT - 2 * CANVAS_SAFE_MARGIN };

function insideSafe(rect: Rect): boolean {
  return rect.x >= SAFE.x && rect.y >= SAFE.y && rect.x + rect.width <= SAFE.x + SAFE.width && rect.y + rect.height <= SAFE.y + SAFE.height;
}

/** What a card must stay clear of: the teeth (with their margin) and the cards placed so far. */
export interface Obstacles {
  teeth: readonly Rect[];
  cards: readonly Rect[];
}

export function toothObstacles(): Rect[] {
  const rects: Rect[] = [];
  for (let id = 11; id <= 48; id += 1) {
    const placement = placementOf(id);
    if (placement) rects.push(grow(placement.area, TOOTH_SAFE_MARGIN));
  }
  return rects;
}

export function isFreeSpot(card: Rect, obstacles: Obstacles): boolean {
  if (!insideSafe(card)) return false;
  if (obstacles.teeth.some((tooth) => overlaps(card, tooth))) return false;
  const spaced = grow(card, NOTE_NOTE_GAP / 2);
  return !obstacles.cards.some((other) => overlaps(spaced, grow(other, NOTE_NOTE_GAP / 2)));
}

/** The card centre moved into the safe canvas. */
function clampCentre(centre: Point, scale: number): Point {
  const { width, height } = cardSize(scale);
  return { x: clamp(centre.x, SAFE.x + width / 2, SAFE.x + SAFE.width - width / 2), y: clamp(centre.y, SAFE.y + height / 2, SAFE.y + SAFE.height - height / 2) };
}

/** The free spot nearest `target` (clamped into the canvas), trying small nudges; the clamped target when none is free. */
export function settleCard(target: Point, scale: number, obstacles: Obstacles): Point {
  const clamped = clampCentre(target, scale);
  if (isFreeSpot(cardAt(clamped, scale), obstacles)) return clamped;
  let best: Point | null = null;
  let bestDistance = Infinity;
  for (const dx of NUDGES) {
    for (const dy of NUDGES) {
      const spot = clampCentre({ x: target.x + dx, y: target.y + dy }, scale);
      const away = distance(spot, target);
      if (away < bestDistance && isFreeSpot(cardAt(spot, scale), obstacles)) {
        best = spot;
        bestDistance = away;
      }
    }
  }
  return best ?? clamped;
}

function groupOf(note: LayoutNote, preferred: number): Group | null {
  const teeth = note.toothNumbers.map(placementOf).filter((placement): placement is ToothPlacement => placement !== undefined);
  if (teeth.length === 0) return null;
  const upper = teeth.filter((tooth) => jawOf(tooth.id) === 'upper').length;
  const jaw = upper >= teeth.length - upper ? 'upper' : 'lower';
  const centre = { x: teeth.reduce((sum, t) => sum + t.centre.x, 0) / teeth.length, y: teeth.reduce((sum, t) => sum + t.centre.y, 0) / teeth.length };
  const arch = ARCH_CENTRES[jaw];
  const away = Math.hypot(centre.x - arch.x, centre.y - arch.y);
  const outward = away === 0 ? { x: 0, y: -1 } : { x: (centre.x - arch.x) / away, y: (centre.y - arch.y) / away };
  const radius = Math.max(...teeth.map((t) => distance(centre, t.centre) + Math.max(t.area.width, t.area.height) / 2));
  const r = preferred + 0.18 * radius;
  const limits: number[] = [];
  if (outward.y < -0.25) limits.push(centre.y - SAFE.y - HALF_DIAGONAL);
  if (outward.y > 0.25) limits.push(SAFE.y + SAFE.height - centre.y - HALF_DIAGONAL);
  if (outward.x < -0.25) limits.push(centre.x - SAFE.x - HALF_DIAGONAL);
  if (outward.x > 0.25) limits.push(SAFE.x + SAFE.width - centre.x - HALF_DIAGONAL);
  const limit = limits.length === 0 ? MAX_NOTE_DISTANCE : Math.max(FALLBACK_MIN_LIMIT, Math.min(...limits));
  const d0 = Math.min(MAX_NOTE_DISTANCE, limit, Math.max(Math.min(MIN_TOOTH_NOTE_GAP, limit), Math.min(r, limit)));
  return { note, teeth, jaw, centre, outward, perpendicular: { x: -outward.y, y: outward.x }, d0, ideal: add(centre, outward, d0) };
}

interface Candidate {
  centre: Point;
  scale: number;
  score: number;
}

function score(group: Group, centre: Point, radial: number, shift: number, scale: number): number {
  return (
    distance(centre, group.ideal) +
    1.4 * Math.abs(radial - group.d0) +
    0.85 * Math.abs(shift) +
    220 * (1 - scale) +
    (radial < 0 ? 4.5 * Math.abs(radial) + 80 : 0)
  );
}

function bestOf(group: Group, scale: number, tangents: readonly number[], radials: (shift: number) => number[], obstacles: Obstacles, maxShift: number): Candidate | null {
  let best: Candidate | null = null;
  for (const step of tangents) {
    const shift = step * TANGENT_STEP;
    if (Math.abs(shift) > maxShift) continue;
    for (const radial of radials(shift)) {
      const centre = add(add(group.centre, group.outward, radial), group.perpendicular, shift);
      if (!isFreeSpot(cardAt(centre, scale), obstacles)) continue;
      const value = score(group, centre, radial, shift, scale);
      if (!best || value < best.score) best = { centre, scale, score: value };
    }
  }
  return best;
}

function automaticSpot(group: Group, obstacles: Obstacles): { centre: Point; scale: number } {
  const low = Math.min(MIN_TOOTH_NOTE_GAP, group.d0);
  const radials = () =>
    RADIAL_OFFSETS.map((offset) => {
      const raw = group.d0 + offset;
      return raw < 0 ? Math.max(raw, NEGATIVE_DISTANCE_FLOOR) : clamp(raw, low, MAX_NOTE_DISTANCE);
    });
  for (const scale of SCALE_STEPS) {
    const found = bestOf(group, scale, TANGENT_STEPS, radials, obstacles, MAX_TANGENTIAL_SHIFT);
    if (found) return found;
  }
  const fallback = bestOf(group, MIN_NOTE_SCALE, FALLBACK_TANGENT_STEPS, () => [low, group.d0, 48, 0, -40, -70, -100], obstacles, Infinity);
  return fallback ?? nearestFreeSpot(group.ideal, obstacles) ?? { centre: clampCentre(group.ideal, MIN_NOTE_SCALE), scale: MIN_NOTE_SCALE };
}

const SWEEP_STEP = 12;

/**
 * The last resort before covering teeth: the free spot of the whole board
 * nearest the ideal point (a crowded front, where there is no room outside the
 * arch, still finds a place for every card while one exists).
 */
function nearestFreeSpot(ideal: Point, obstacles: Obstacles): { centre: Point; scale: number } | null {
  const { width, height } = cardSize(MIN_NOTE_SCALE);
  let best: Point | null = null;
  let bestDistance = Infinity;
  for (let x = SAFE.x + width / 2; x <= SAFE.x + SAFE.width - width / 2; x += SWEEP_STEP) {
    for (let y = SAFE.y + height / 2; y <= SAFE.y + SAFE.height - height / 2; y += SWEEP_STEP) {
      const spot = { x, y };
      const away = distance(spot, ideal);
      if (away < bestDistance && isFreeSpot(cardAt(spot, MIN_NOTE_SCALE), obstacles)) {
        best = spot;
        bestDistance = away;
      }
    }
  }
  return best ? { centre: best, scale: MIN_NOTE_SCALE } : null;
}

/** 32-bit FNV-1a over the UTF-16 code units, as a signed integer. */
export function fnv1a(text: string): number {
  let hash = 2166136261;
  for (let index = 0; index < text.length; index += 1) {
    hash ^= text.charCodeAt(index);
    hash = Math.imul(hash, 16777619);
  }
  return hash | 0;
}

export function noteColour(id: string): string {
  return NOTE_PALETTE[Math.abs(fnv1a(id)) % NOTE_PALETTE.length] as string;
}

function threadsOf(group: Group, pin: Point): NoteThread[] {
  return group.teeth.map((tooth) => {
    const towards = { x: pin.x - tooth.centre.x, y: pin.y - tooth.centre.y };
    const length = Math.hypot(towards.x, towards.y) || 1;
    const start = add(tooth.centre, { x: towards.x / length, y: towards.y / length }, 0.44 * Math.max(tooth.area.width, tooth.area.height));
    const dx = pin.x - start.x;
    const dy = pin.y - start.y;
    const span = Math.hypot(dx, dy) || 1;
    const k = Math.min(36, 0.18 * span);
    const control = add(add({ x: start.x + 0.48 * dx, y: start.y + 0.48 * dy }, group.outward, 0.55 * k), { x: -dy / span, y: dx / span }, 0.35 * k);
    return { toothId: tooth.id, start, control, end: pin };
  });
}

function hasManualOffset(note: LayoutNote): boolean {
  return (note.manualOffsetX ?? 0) !== 0 || (note.manualOffsetY ?? 0) !== 0;
}

export interface LayoutOptions {
  compact?: boolean;
}

/** Places every note that has at least one known tooth; notes of unknown teeth only are left out. */
export function layoutToothNotes(notes: readonly LayoutNote[], options: LayoutOptions = {}): PlacedNote[] {
  const preferred = options.compact ? COMPACT_PREFERRED_NOTE_DISTANCE : PREFERRED_NOTE_DISTANCE;
  const groups = notes.map((note) => groupOf(note, preferred)).filter((group): group is Group => group !== null);
  groups.sort((a, b) => {
    if (a.jaw !== b.jaw) return a.jaw === 'upper' ? -1 : 1;
    const angle = Math.atan2(a.outward.y, a.outward.x) - Math.atan2(b.outward.y, b.outward.x);
    if (angle !== 0) return angle;
    return a.note.id < b.note.id ? -1 : a.note.id > b.note.id ? 1 : 0;
  });
  const teeth = toothObstacles();
  const cards: Rect[] = [];
  const placed: PlacedNote[] = [];
  for (const group of groups) {
    const automatic = automaticSpot(group, { teeth, cards });
    const target = hasManualOffset(group.note)
      ? { x: automatic.centre.x + (group.note.manualOffsetX ?? 0), y: automatic.centre.y + (group.note.manualOffsetY ?? 0) }
      : automatic.centre;
    const centre = settleCard(target, automatic.scale, { teeth, cards });
    const card = cardAt(centre, automatic.scale);
    cards.push(card);
    const pin = add(centre, group.outward, -PIN_GAP * automatic.scale);
    placed.push({
      id: group.note.id,
      teeth: group.teeth.map((tooth) => tooth.id),
      scale: automatic.scale,
      card,
      automatic: automatic.centre,
      outward: group.outward,
      pin,
      threads: threadsOf(group, pin),
      colour: noteColour(group.note.id),
    });
  }
  return placed;
}

/** Where a dragged card lands: the free spot nearest the pointer's target against the teeth and the other cards. */
export function dropCard(note: PlacedNote, target: Point, others: readonly PlacedNote[]): { centre: Point; manualOffsetX: number; manualOffsetY: number } {
  const centre = settleCard(target, note.scale, { teeth: toothObstacles(), cards: others.filter((other) => other.id !== note.id).map((other) => other.card) });
  return { centre, manualOffsetX: centre.x - note.automatic.x, manualOffsetY: centre.y - note.automatic.y };
}
