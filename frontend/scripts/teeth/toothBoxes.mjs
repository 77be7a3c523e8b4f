// Where each permanent tooth sits on the dental chart: its box in its arch's own source space,
// and the frame (outward and mesial directions) its picture is drawn in.
import { readFileSync } from 'node:fs';

// The table itself is the chart's (dental/toothNotes/screens/chart/toothBoxes.json): one source for both.
const table = JSON.parse(readFileSync(new URL('../../dental/toothNotes/screens/chart/toothBoxes.json', import.meta.url), 'utf8'));

/** Source size of each arch. */
export const ARCH_SIZES = table.archSizes;

/** Tooth boxes in source units: x, y, width, height. */
export const TOOTH_BOXES = table.toothBoxes;

/** The 32 permanent teeth, quadrant by quadrant (1 upper right, 2 upper left, 3 lower left, 4 lower right). */
export const TOOTH_IDS = [1, 2, 3, 4].flatMap((q) => [1, 2, 3, 4, 5, 6, 7, 8].map((p) => q * 10 + p));

/** "incisor", "canine", "premolar" or "molar", from the position digit. */
export function toothType(id) {
  const position = id % 10;
  if (position <= 2) return 'incisor';
  if (position === 3) return 'canine';
  if (position <= 5) return 'premolar';
  return 'molar';
}

export function toothJaw(id) {
  return Math.floor(id / 10) <= 2 ? 'upper' : 'lower';
}

/** Quadrants 1 and 4 are the patient's right; 2 and 3 are their mirror images. */
export function isRightSide(id) {
  const quadrant = Math.floor(id / 10);
  return quadrant === 1 || quadrant === 4;
}

/** The tooth on the other side of the same jaw at the same position (11 ↔ 21, 46 ↔ 36). */
export function mirrorTooth(id) {
  const quadrant = Math.floor(id / 10);
  const partner = { 1: 2, 2: 1, 3: 4, 4: 3 }[quadrant];
  return partner * 10 + (id % 10);
}

function boxCentre(id) {
  const [x, y, width, height] = TOOTH_BOXES[id];
  return { x: x + width / 2, y: y + height / 2 };
}

/** A right-side tooth's neighbours along its arch: towards the back and towards the midline. */
function neighbours(id) {
  const position = id % 10;
  return { back: position === 8 ? id : id + 1, front: position === 1 ? mirrorTooth(id) : id - 1 };
}

/**
 * The frame a right-side tooth is drawn in, in its box's coordinates: `mesial`, the unit vector
 * along the arch towards the midline, and `outward`, the unit vector towards the cheek or lip.
 * The arch's tangent at a tooth is the direction from the neighbour behind it to the one in front.
 */
export function rightSideFrame(id) {
  if (!isRightSide(id)) throw new Error(`${id} is not on the right side`);
  const { back, front } = neighbours(id);
  const from = boxCentre(back);
  const to = boxCentre(front);
  const length = Math.hypot(to.x - from.x, to.y - from.y);
  const mesial = { x: (to.x - from.x) / length, y: (to.y - from.y) / length };
  // Outward is the perpendicular pointing away from the arch's centre.
  const arch = ARCH_SIZES[toothJaw(id)];
  const centre = boxCentre(id);
  let outward = { x: mesial.y, y: -mesial.x };
  if (outward.x * (centre.x - arch.width / 2) + outward.y * (centre.y - arch.height / 2) < 0) {
    outward = { x: -outward.x, y: -outward.y };
  }
  return { mesial, outward };
}
