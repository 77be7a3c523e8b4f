// One tooth's picture as SVG: its crown shape, turned to face outward from its arch and fitted
// into its chart box. The picture's size is the box's size in source units.

import { TOOTH_BOXES, isRightSide, mirrorTooth, rightSideFrame, toothType } from './toothBoxes.mjs';
import { crownShape } from './toothShapes.mjs';
import { closedPath, openPath, sampleClosed } from './smoothPath.mjs';

/** Room left between the crown and the box's edges, as a fraction of the box's smaller side. */
const PADDING = 0.06;

/** Stroke widths and blur radii, in picture pixels. */
const OUTLINE_WIDTH = 2.2;
const RIM_WIDTH = 16;
const FISSURE_WIDTH = 1.6;
const FISSURE_HALO_WIDTH = 7;
const RIDGE_WIDTH = 9;
const EDGE_WIDTH = 1.5;

const COLOURS = {
  enamelLight: '#fcf8ee',
  enamelMid: '#f2e9d6',
  enamelEdge: '#dfcfb0',
  cuspLight: '#fffdf8',
  rim: '#c9b28a',
  edge: '#b59d77',
  fossa: '#cdb58e',
  outline: '#a89271',
  fissureHalo: '#cfbb95',
  fissure: '#9c8461',
  pit: '#8a7252',
  shadow: '#5c4a30',
};

const fmt = (n) => (Math.round(n * 10000) / 10000).toString();

/**
 * How a right-side tooth's crown (millimetres, its own frame) lands in its box: a uniform scale
 * `s` and the matrix [a, b, c, d, e, f] taking crown points to box points.
 */
function rightSidePlacement(id, shape) {
  const [, , width, height] = TOOTH_BOXES[id];
  const { mesial, outward } = rightSideFrame(id);
  // Crown x runs mesially; crown y runs lingually, i.e. against the outward direction.
  const turn = (p) => ({ x: p.x * mesial.x - p.y * outward.x, y: p.x * mesial.y - p.y * outward.y });
  const turned = sampleClosed(shape.outline).map(turn);
  const xs = turned.map((p) => p.x);
  const ys = turned.map((p) => p.y);
  const [minX, maxX, minY, maxY] = [Math.min(...xs), Math.max(...xs), Math.min(...ys), Math.max(...ys)];
  const pad = PADDING * Math.min(width, height);
  const s = Math.min((width - 2 * pad) / (maxX - minX), (height - 2 * pad) / (maxY - minY));
  const e = width / 2 - s * (minX + maxX) / 2;
  const f = height / 2 - s * (minY + maxY) / 2;
  return { s, matrix: [s * mesial.x, s * mesial.y, -s * outward.x, -s * outward.y, e, f] };
}

/**
 * Everything needed to draw tooth `id`: its type, picture size, crown shape and the matrix placing
 * the crown in the picture. Left-side teeth are the mirror images of their right-side partners.
 */
export function toothDrawing(id) {
  if (!TOOTH_BOXES[id]) throw new Error(`unknown tooth ${id}`);
  const right = isRightSide(id) ? id : mirrorTooth(id);
  const [, , width, height] = TOOTH_BOXES[right];
  const shape = crownShape(right);
  const { s, matrix } = rightSidePlacement(right, shape);
  const [a, b, c, d, e, f] = matrix;
  return {
    id,
    type: toothType(id),
    width,
    height,
    scale: s,
    shape,
    matrix: isRightSide(id) ? matrix : [-a, b, -c, d, width - e, f],
  };
}

function cuspMarkup(shape) {
  return shape.cusps
    .map((c) => `<circle cx="${fmt(c.x)}" cy="${fmt(c.y)}" r="${fmt(c.r)}" fill="url(#cusp)"/>`)
    .join('');
}

function lineMarkup(lines, attributes) {
  return lines.map((line) => `<path d="${openPath(line)}" ${attributes}/>`).join('');
}

/** Short crests running from each cusp tip down towards the fissures. */
function triangularRidges(shape) {
  if (shape.pits.length === 0) return [];
  const centre = {
    x: shape.pits.reduce((sum, p) => sum + p.x, 0) / shape.pits.length,
    y: shape.pits.reduce((sum, p) => sum + p.y, 0) / shape.pits.length,
  };
  return shape.cusps.map((c) => [
    { x: c.x, y: c.y },
    { x: c.x + (centre.x - c.x) * 0.45, y: c.y + (centre.y - c.y) * 0.45 },
  ]);
}

/** The screen's light direction (towards the upper left) in the crown's own frame. */
function lightInCrown(matrix) {
  const [a, b, c, d] = matrix;
  const v = { x: -0.55, y: -0.83 };
  const local = { x: a * v.x + b * v.y, y: c * v.x + d * v.y };
  const length = Math.hypot(local.x, local.y);
  return { x: local.x / length, y: local.y / length };
}

/** The SVG document of tooth `id`. */
export function toothSvg(id) {
  const { width, height, scale, shape, matrix } = toothDrawing(id);
  const transform = `matrix(${matrix.map(fmt).join(' ')})`;
  const px = (n) => fmt(n / scale); // picture pixels → crown millimetres
  const outline = closedPath(shape.outline);
  const stroke = 'fill="none" stroke-linecap="round" stroke-linejoin="round"';
  const light = { x: width * 0.36, y: height * 0.3 };
  const reach = Math.max(width, height) * 0.62;
  const focus = lightInCrown(matrix);
  return [
    `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}" viewBox="0 0 ${width} ${height}">`,
    '<defs>',
    `<radialGradient id="enamel" gradientUnits="userSpaceOnUse" cx="${fmt(light.x)}" cy="${fmt(light.y)}" r="${fmt(reach)}">`,
    `<stop offset="0" stop-color="${COLOURS.enamelLight}"/>`,
    `<stop offset="0.55" stop-color="${COLOURS.enamelMid}"/>`,
    `<stop offset="1" stop-color="${COLOURS.enamelEdge}"/>`,
    '</radialGradient>',
    // Cusp domes: brightest on the side facing the light.
    `<radialGradient id="cusp" fx="${fmt(0.5 + 0.2 * focus.x)}" fy="${fmt(0.5 + 0.2 * focus.y)}">`,
    `<stop offset="0" stop-color="${COLOURS.cuspLight}" stop-opacity="1"/>`,
    `<stop offset="0.55" stop-color="${COLOURS.cuspLight}" stop-opacity="0.55"/>`,
    `<stop offset="1" stop-color="${COLOURS.cuspLight}" stop-opacity="0"/>`,
    '</radialGradient>',
    `<clipPath id="crown"><path transform="${transform}" d="${outline}"/></clipPath>`,
    // Blur radii: "shadow" applies in picture pixels, the others inside the crown's own frame.
    '<filter id="shadow" x="-20%" y="-20%" width="140%" height="140%"><feGaussianBlur stdDeviation="3"/></filter>',
    `<filter id="rim" filterUnits="userSpaceOnUse" x="-20" y="-20" width="40" height="40"><feGaussianBlur stdDeviation="${px(6)}"/></filter>`,
    `<filter id="blur" filterUnits="userSpaceOnUse" x="-20" y="-20" width="40" height="40"><feGaussianBlur stdDeviation="${px(1.6)}"/></filter>`,
    '</defs>',
    // A soft shadow below the crown, always falling downwards on the chart.
    `<g transform="translate(0 ${fmt(height * 0.012)})" filter="url(#shadow)" opacity="0.22">`,
    `<path transform="${transform}" d="${outline}" fill="${COLOURS.shadow}"/>`,
    '</g>',
    '<g clip-path="url(#crown)">',
    `<rect width="${width}" height="${height}" fill="url(#enamel)"/>`,
    `<g transform="${transform}">`,
    // Shading along the crown's rim, so the occlusal table reads as raised.
    `<path d="${outline}" ${stroke} stroke="${COLOURS.rim}" stroke-width="${px(RIM_WIDTH)}" opacity="0.55" filter="url(#rim)"/>`,
    shape.fossae
      .map((f) => `<ellipse cx="${fmt(f.x)}" cy="${fmt(f.y)}" rx="${fmt(f.rx)}" ry="${fmt(f.ry)}" fill="${COLOURS.fossa}" opacity="0.22" filter="url(#rim)"/>`)
      .join(''),
    cuspMarkup(shape),
    lineMarkup([...shape.ridges, ...shape.edges, ...triangularRidges(shape)], `${stroke} stroke="#ffffff" stroke-width="${px(RIDGE_WIDTH)}" opacity="0.6" filter="url(#blur)"`),
    lineMarkup(shape.edges, `${stroke} stroke="${COLOURS.edge}" stroke-width="${px(EDGE_WIDTH)}" opacity="0.85"`),
    lineMarkup(shape.fissures, `${stroke} stroke="${COLOURS.fissureHalo}" stroke-width="${px(FISSURE_HALO_WIDTH)}" opacity="0.7" filter="url(#blur)"`),
    lineMarkup(shape.fissures, `${stroke} stroke="${COLOURS.fissure}" stroke-width="${px(FISSURE_WIDTH)}" opacity="0.85"`),
    shape.pits
      .map((p) => `<circle cx="${fmt(p.x)}" cy="${fmt(p.y)}" r="${px(2.4)}" fill="${COLOURS.pit}" opacity="0.8"/>`)
      .join(''),
    '</g>',
    '</g>',
    `<path transform="${transform}" d="${outline}" ${stroke} stroke="${COLOURS.outline}" stroke-width="${px(OUTLINE_WIDTH)}"/>`,
    '</svg>',
    '',
  ].join('\n');
}
