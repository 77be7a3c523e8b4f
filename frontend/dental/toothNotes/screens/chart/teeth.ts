/**
 * The 32 permanent teeth in FDI numbering and where the chart draws them:
 * each arch's tooth boxes in its own source space, scaled into the 795 × 900
 * board (upper arch in the top half, lower arch in the bottom half, a 40-unit
 * gap between), and the derived centres, hit areas and number positions.
 */
import { isPermanentTooth } from '../../data/fdiTeeth';
import toothBoxes from './toothBoxes.json';

export { FdiToothIdSchema } from '../../data/fdiTeeth';

export const FDI_PERMANENT_TOOTH_IDS = [18, 17, 16, 15, 14, 13, 12, 11, 21, 22, 23, 24, 25, 26, 27, 28, 38, 37, 36, 35, 34, 33, 32, 31, 41, 42, 43, 44, 45, 46, 47, 48] as const;
export type FdiToothId = (typeof FDI_PERMANENT_TOOTH_IDS)[number];

export function isFdiToothId(value: unknown): value is FdiToothId {
  return isPermanentTooth(value);
}

/** The chart's order: upper right to upper left, then lower right to lower left. */
export const CHART_ORDER: readonly FdiToothId[] = [18, 17, 16, 15, 14, 13, 12, 11, 21, 22, 23, 24, 25, 26, 27, 28, 48, 47, 46, 45, 44, 43, 42, 41, 31, 32, 33, 34, 35, 36, 37, 38];

export type ToothType = 'incisor' | 'canine' | 'premolar' | 'molar';
export type Jaw = 'upper' | 'lower';

const TYPE_BY_POSITION: Readonly<Record<number, ToothType>> = { 1: 'incisor', 2: 'incisor', 3: 'canine', 4: 'premolar', 5: 'premolar', 6: 'molar', 7: 'molar', 8: 'molar' };

export function toothType(id: FdiToothId): ToothType {
  return TYPE_BY_POSITION[id % 10] as ToothType;
}

export function jawOf(id: FdiToothId): Jaw {
  return Math.floor(id / 10) <= 2 ? 'upper' : 'lower';
}

export function sideOf(id: FdiToothId): 'right' | 'left' {
  const quadrant = Math.floor(id / 10);
  return quadrant === 1 || quadrant === 4 ? 'right' : 'left';
}

export function toothImageUrl(id: FdiToothId): string {
  return `/assets/templates/dental/teeth/${id}.webp`;
}

export const BOARD_WIDTH = 795;
export const BOARD_HEIGHT = 900;
export const ARCH_GAP = 40;
export const ARCH_HEIGHT = (BOARD_HEIGHT - ARCH_GAP) / 2;

type Box = readonly [x: number, y: number, width: number, height: number];

/** Tooth boxes in their arch's source space (x, y, width, height), and each arch's source size; the tooth images are drawn from the same table. */
const UPPER_SOURCE = toothBoxes.archSizes.upper;
const LOWER_SOURCE = toothBoxes.archSizes.lower;
const SOURCE_BOXES = toothBoxes.toothBoxes as unknown as Readonly<Record<FdiToothId, Box>>;

export interface ArchPlacement {
  scale: number;
  offsetX: number;
  offsetY: number;
}

function placeArch(source: { width: number; height: number }, top: number): ArchPlacement {
  const scale = Math.min(BOARD_WIDTH / source.width, ARCH_HEIGHT / source.height);
  return { scale, offsetX: (BOARD_WIDTH - source.width * scale) / 2, offsetY: top + (ARCH_HEIGHT - source.height * scale) / 2 };
}

export const ARCH_PLACEMENTS: Readonly<Record<Jaw, ArchPlacement>> = {
  upper: placeArch(UPPER_SOURCE, 0),
  lower: placeArch(LOWER_SOURCE, ARCH_HEIGHT + ARCH_GAP),
};

/** The centre of each arch on the board (where notes point away from). */
export const ARCH_CENTRES: Readonly<Record<Jaw, { x: number; y: number }>> = {
  upper: { x: BOARD_WIDTH / 2, y: ARCH_HEIGHT / 2 },
  lower: { x: BOARD_WIDTH / 2, y: ARCH_HEIGHT + ARCH_GAP + ARCH_HEIGHT / 2 },
};

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface ToothPlacement {
  id: FdiToothId;
  centre: { x: number; y: number };
  /** The hit area (and image box) on the board, centred on `centre`. */
  area: Rect;
  /** Where the number is written: moved away from the board's centre by 68 % of the area. */
  label: { x: number; y: number };
}

function placeTooth(id: FdiToothId): ToothPlacement {
  const [x, y, width, height] = SOURCE_BOXES[id];
  const arch = ARCH_PLACEMENTS[jawOf(id)];
  const centre = { x: arch.offsetX + (x + width / 2) * arch.scale, y: arch.offsetY + (y + height / 2) * arch.scale };
  const area = { x: centre.x - (width * arch.scale) / 2, y: centre.y - (height * arch.scale) / 2, width: width * arch.scale, height: height * arch.scale };
  const dx = centre.x - BOARD_WIDTH / 2;
  const dy = centre.y - BOARD_HEIGHT / 2;
  const length = Math.hypot(dx, dy) || 1;
  const label = { x: centre.x + (dx / length) * 0.68 * area.width, y: centre.y + (dy / length) * 0.68 * area.height };
  return { id, centre, area, label };
}

export const TOOTH_PLACEMENTS: ReadonlyMap<FdiToothId, ToothPlacement> = new Map(FDI_PERMANENT_TOOTH_IDS.map((id) => [id, placeTooth(id)]));

export function placementOf(id: number): ToothPlacement | undefined {
  return isFdiToothId(id) ? TOOTH_PLACEMENTS.get(id) : undefined;
}
