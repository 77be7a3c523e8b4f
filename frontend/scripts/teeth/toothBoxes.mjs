// Where each permanent tooth sits on the dental chart: its box in its arch's own source space,
// and the frame (outward and mesial directions) its picture is drawn in.

/** Source size of each arch. */
export const ARCH_SIZES = {
  upper: { width: 2184.921216392758, height: 1967.606332227407 },
  lower: { width: 2115.911291521198, height: 1931.6276784552415 },
};

/** Tooth boxes in source units: x, y, width, height. */
export const TOOTH_BOXES = {
  11: [801, 107, 292, 310], 21: [1094, 107, 292, 310], 31: [1059, 1603, 205, 238], 41: [854, 1603, 204, 238],
  12: [590, 170, 231, 281], 22: [1365, 170, 232, 281], 32: [1250, 1578, 215, 234], 42: [652, 1578, 215, 234],
  13: [389, 281, 287, 312], 23: [1511, 282, 287, 311], 33: [1385, 1470, 244, 268], 43: [487, 1470, 244, 268],
  14: [265, 493, 268, 261], 24: [1654, 494, 268, 261], 34: [1509, 1286, 271, 264], 44: [337, 1286, 271, 264],
  15: [179, 718, 296, 243], 25: [1712, 718, 297, 242], 35: [1583, 1050, 300, 272], 45: [233, 1050, 300, 272],
  16: [99, 939, 368, 364], 26: [1722, 939, 368, 364], 36: [1621, 694, 376, 386], 46: [120, 694, 375, 387],
  17: [74, 1286, 347, 340], 27: [1767, 1286, 347, 340], 37: [1676, 359, 372, 350], 47: [69, 358, 372, 351],
  18: [80, 1615, 317, 309], 28: [1790, 1615, 317, 308], 38: [1733, 44, 316, 327], 48: [68, 44, 315, 327],
};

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
