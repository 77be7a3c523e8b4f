// Occlusal views of the four kinds of permanent teeth, as plain geometry.
//
// A shape is drawn in its own frame, in millimetres: x runs along the arch (positive towards the
// midline, "mesial"), y across it (negative towards the cheek or lip, "buccal"; positive towards
// the tongue or palate). Every point is given as a fraction of half the crown's size
// (mesiodistal along x, buccolingual along y), so one list serves a family of teeth.
//
// A shape has:
//   outline   closed list of points around the crown
//   cusps     { x, y, r } soft highlights on the cusp tips (r as a fraction of the larger half-size)
//   edges     open point lists drawn as sharp crests (incisal edges, a canine's cusp ridges)
//   ridges    open point lists drawn as soft light crests (marginal ridges, oblique ridge)
//   fossae    { x, y, rx, ry } shallow hollows, drawn as soft shade
//   fissures  open point lists drawn as soft grooves
//   pits      { x, y } small dark pits where grooves meet

/** Crown sizes (mesiodistal × buccolingual, mm) and variants of the right-side teeth. */
export const CROWNS = {
  11: { type: 'incisor', md: 8.6, bl: 7.0, variant: 'upperCentral' },
  12: { type: 'incisor', md: 6.6, bl: 6.2, variant: 'upperLateral' },
  13: { type: 'canine', md: 7.3, bl: 8.2, variant: 'upper' },
  14: { type: 'premolar', md: 7.0, bl: 9.2, variant: 'upperFirst' },
  15: { type: 'premolar', md: 6.7, bl: 9.0, variant: 'upperSecond' },
  16: { type: 'molar', md: 10.2, bl: 11.2, variant: 'upperFirst' },
  17: { type: 'molar', md: 9.3, bl: 11.0, variant: 'upperSecond' },
  18: { type: 'molar', md: 8.6, bl: 10.0, variant: 'upperThird' },
  41: { type: 'incisor', md: 5.3, bl: 6.0, variant: 'lowerCentral' },
  42: { type: 'incisor', md: 5.8, bl: 6.4, variant: 'lowerLateral' },
  43: { type: 'canine', md: 6.6, bl: 7.8, variant: 'lower' },
  44: { type: 'premolar', md: 7.0, bl: 7.7, variant: 'lowerFirst' },
  45: { type: 'premolar', md: 7.2, bl: 8.2, variant: 'lowerSecond' },
  46: { type: 'molar', md: 11.2, bl: 10.4, variant: 'lowerFirst' },
  47: { type: 'molar', md: 10.5, bl: 10.0, variant: 'lowerSecond' },
  48: { type: 'molar', md: 10.0, bl: 9.5, variant: 'lowerThird' },
};

const P = (x, y) => ({ x, y });

function incisor(variant) {
  if (variant.startsWith('upper')) {
    const lateral = variant === 'upperLateral';
    return {
      outline: [
        P(-0.97, -0.45), P(-0.62, -0.84), P(0, -0.97), P(0.62, -0.86), P(0.98, -0.5),
        P(0.86, 0.05), P(0.5, 0.62), P(0, lateral ? 0.96 : 0.93), P(-0.5, 0.6), P(-0.86, 0.02),
      ],
      cusps: [{ x: 0, y: 0.64, r: 0.26 }],
      edges: [[P(-0.86, -0.46), P(-0.4, -0.6), P(0.4, -0.6), P(0.88, -0.48)]],
      ridges: [
        [P(0.74, -0.3), P(0.46, 0.24), P(0.14, 0.58)],
        [P(-0.72, -0.3), P(-0.46, 0.24), P(-0.14, 0.58)],
      ],
      fossae: [{ x: 0, y: -0.04, rx: 0.42, ry: 0.3 }],
      fissures: [],
      pits: [],
    };
  }
  // Lower incisors: narrow, nearly symmetric, with a straight incisal edge.
  return {
    outline: [
      P(-0.95, -0.55), P(-0.55, -0.9), P(0, -0.97), P(0.55, -0.9), P(0.95, -0.55),
      P(0.9, 0.1), P(0.55, 0.72), P(0, 0.96), P(-0.55, 0.72), P(-0.9, 0.1),
    ],
    cusps: [{ x: 0, y: 0.64, r: 0.22 }],
    edges: [[P(-0.84, -0.38), P(0, -0.44), P(0.84, -0.38)]],
    ridges: [
      [P(0.7, -0.14), P(0.42, 0.36), P(0.12, 0.6)],
      [P(-0.7, -0.14), P(-0.42, 0.36), P(-0.12, 0.6)],
    ],
    fossae: [{ x: 0, y: 0.1, rx: 0.4, ry: 0.28 }],
    fissures: [],
    pits: [],
  };
}

/**
 * A smooth convex outline narrowing to a point at the buccal end (sharpness `buccal`, 0–1) and,
 * less, at the lingual end (`lingual`).
 */
function lemon(buccal, lingual, count = 24) {
  return Array.from({ length: count }, (_, i) => {
    const t = (2 * Math.PI * i) / count;
    const y = -Math.cos(t);
    const narrowing = y < 0 ? buccal * (-y) ** 2 : lingual * y ** 2;
    return P(Math.sin(t) * (1 - narrowing), y);
  });
}

function canine(variant) {
  const tip = P(0.08, variant === 'upper' ? -0.4 : -0.36);
  return {
    // A lemon shape: pointed at the cusp's labial ridge, less so at the cingulum.
    outline: lemon(0.7, 0.35),
    cusps: [
      { x: tip.x, y: tip.y, r: 0.3 },
      { x: 0.1, y: 0.74, r: 0.16 },
    ],
    edges: [[P(-0.8, 0.06), P(-0.34, -0.2), tip, P(0.48, -0.2), P(0.8, 0.06)]],
    ridges: [[tip, P(0.09, 0.15), P(0.1, 0.66)]],
    fossae: [
      { x: -0.26, y: 0.2, rx: 0.14, ry: 0.22 },
      { x: 0.42, y: 0.18, rx: 0.13, ry: 0.2 },
    ],
    fissures: [],
    pits: [],
  };
}

function premolar(variant) {
  if (variant.startsWith('upper')) {
    const first = variant === 'upperFirst';
    return {
      outline: [
        P(-0.94, -0.5), P(-0.52, -0.94), P(0.05, -0.99), P(0.6, -0.9), P(0.96, -0.46),
        P(0.95, 0.36), P(0.55, 0.88), P(0, 0.98), P(-0.55, 0.88), P(-0.94, 0.36),
      ],
      cusps: [
        { x: first ? 0.06 : 0, y: -0.5, r: 0.55 },
        { x: first ? 0.12 : 0, y: 0.52, r: first ? 0.44 : 0.52 },
      ],
      ridges: [],
      fissures: [
        [P(-0.82, -0.42), P(-0.56, -0.06), P(0, 0.02), P(0.56, -0.06), P(0.84, -0.42)],
        [P(-0.56, -0.06), P(-0.82, 0.32)],
        [P(0.56, -0.06), P(0.84, 0.32)],
      ],
      fossae: [
        { x: -0.58, y: -0.04, rx: 0.2, ry: 0.14 },
        { x: 0.58, y: -0.04, rx: 0.2, ry: 0.14 },
      ],
      pits: [P(-0.56, -0.06), P(0.56, -0.06)],
    };
  }
  const first = variant === 'lowerFirst';
  return {
    // Lower premolars: a dominant buccal cusp and a smaller lingual one; the crown narrows
    // towards the tongue.
    outline: [
      P(-0.95, -0.36), P(-0.6, -0.88), P(0, -0.99), P(0.6, -0.88), P(0.96, -0.36),
      P(0.86, 0.38), P(0.46, 0.86), P(0, 0.96), P(-0.46, 0.86), P(-0.86, 0.38),
    ],
    cusps: [
      { x: 0, y: -0.36, r: 0.6 },
      { x: first ? 0.08 : 0, y: 0.62, r: first ? 0.29 : 0.42 },
    ],
    ridges: first ? [[P(0, -0.3), P(0.02, 0.36)]] : [],
    fissures: first
      ? [
          [P(-0.7, 0.0), P(-0.42, 0.3), P(0, 0.42), P(0.44, 0.3), P(0.72, 0.0)],
          [P(0.44, 0.3), P(0.6, 0.56)],
        ]
      : [
          [P(-0.82, 0.0), P(-0.5, 0.28), P(0, 0.3), P(0.5, 0.28), P(0.84, 0.0)],
          [P(-0.5, 0.28), P(-0.7, 0.56)],
          [P(0.5, 0.28), P(0.72, 0.56)],
        ],
    pits: first ? [P(-0.4, 0.3), P(0.42, 0.3)] : [P(-0.5, 0.28), P(0.5, 0.28)],
  };
}

function upperMolar(variant) {
  const third = variant === 'upperThird';
  if (third) {
    // Three cusps, heart-shaped and rounder.
    return {
      outline: [
        P(-0.9, -0.52), P(-0.5, -0.94), P(0.15, -0.98), P(0.78, -0.8), P(0.98, -0.25),
        P(0.88, 0.42), P(0.42, 0.92), P(-0.22, 0.9), P(-0.72, 0.5), P(-0.96, 0.0),
      ],
      cusps: [
        { x: 0.42, y: -0.44, r: 0.47 },
        { x: -0.42, y: -0.42, r: 0.39 },
        { x: 0.18, y: 0.44, r: 0.52 },
      ],
      ridges: [[P(0.2, 0.36), P(-0.1, 0.0), P(-0.4, -0.36)]],
      fissures: [
        [P(0.7, -0.05), P(0.22, -0.06), P(0.0, -0.3), P(-0.04, -0.86)],
        [P(-0.68, 0.1), P(-0.36, 0.24), P(-0.24, 0.76)],
      ],
      pits: [P(0.18, -0.08), P(-0.36, 0.24)],
    };
  }
  const second = variant === 'upperSecond';
  // Rhomboid crown, four cusps; the oblique ridge joins the mesiolingual and distobuccal cusps.
  return {
    outline: [
      P(-0.72, -0.94), P(0.1, -0.95), P(0.8, -0.88), P(1.0, -0.5), P(0.96, 0.2),
      P(0.74, 0.9), P(0.0, 0.97), P(second ? -0.6 : -0.7, 0.86), P(-0.98, 0.42), P(-0.96, -0.42),
    ],
    cusps: [
      { x: 0.5, y: -0.5, r: 0.47 },
      { x: -0.42, y: -0.54, r: 0.42 },
      { x: 0.36, y: 0.42, r: 0.55 },
      { x: -0.58, y: 0.54, r: second ? 0.26 : 0.34 },
    ],
    ridges: [[P(0.3, 0.32), P(-0.05, 0.02), P(-0.36, -0.4)]],
    fossae: [
      { x: 0.26, y: -0.12, rx: 0.3, ry: 0.2 },
      { x: -0.56, y: 0.16, rx: 0.18, ry: 0.14 },
    ],
    fissures: [
      [P(0.78, -0.1), P(0.44, -0.04), P(0.08, -0.16), P(0.0, -0.5), P(0.06, -0.9)],
      [P(-0.84, 0.06), P(-0.52, 0.14), P(-0.32, 0.44), P(-0.24, 0.86)],
      [P(0.78, -0.1), P(0.9, -0.36)],
      [P(0.78, -0.1), P(0.88, 0.14)],
      [P(0.44, -0.04), P(0.5, 0.14)],
    ],
    pits: [P(0.08, -0.16), P(-0.52, 0.14)],
  };
}

function lowerMolar(variant) {
  const first = variant === 'lowerFirst';
  const third = variant === 'lowerThird';
  if (first) {
    // Five cusps: three buccal (the distal one smallest), two lingual; grooves in a "Y".
    return {
      outline: [
        P(-0.86, -0.78), P(-0.3, -0.98), P(0.3, -0.98), P(0.82, -0.86), P(1.0, -0.4),
        P(0.98, 0.44), P(0.7, 0.9), P(0.0, 0.97), P(-0.7, 0.88), P(-0.98, 0.4), P(-1.0, -0.3),
      ],
      cusps: [
        { x: 0.56, y: -0.46, r: 0.39 },
        { x: -0.06, y: -0.52, r: 0.39 },
        { x: -0.66, y: -0.34, r: 0.29 },
        { x: 0.5, y: 0.5, r: 0.42 },
        { x: -0.42, y: 0.5, r: 0.39 },
      ],
      ridges: [],
      fissures: [
        [P(0.8, 0.02), P(0.46, -0.02), P(0.1, 0.06), P(-0.3, 0.02), P(-0.78, 0.12)],
        [P(0.26, 0.02), P(0.26, -0.46), P(0.32, -0.92)],
        [P(-0.34, 0.02), P(-0.4, -0.4), P(-0.56, -0.8)],
        [P(0.1, 0.06), P(0.06, 0.5), P(0.04, 0.9)],
      ],
      fossae: [{ x: 0.1, y: 0.04, rx: 0.36, ry: 0.22 }],
      pits: [P(0.78, 0.02), P(0.1, 0.06), P(-0.74, 0.1)],
    };
  }
  // Four cusps in a "+", rounder for the third molar.
  const round = third ? 0.1 : 0;
  return {
    outline: [
      P(-0.8 + round, -0.86), P(0, -0.98), P(0.8 - round, -0.86), P(1.0, -0.3),
      P(0.96, 0.42), P(0.66 + round / 2, 0.9), P(0.0, 0.97), P(-0.66 - round / 2, 0.88),
      P(-0.98, 0.42), P(-1.0, -0.3),
    ],
    cusps: [
      { x: 0.5, y: -0.46, r: 0.42 },
      { x: -0.46, y: -0.46, r: 0.39 },
      { x: 0.48, y: 0.5, r: 0.39 },
      { x: -0.46, y: 0.5, r: third ? 0.34 : 0.36 },
    ],
    ridges: [],
    fissures: third
      ? [
          [P(0.76, 0.04), P(0.3, -0.06), P(0, 0.04), P(-0.34, -0.02), P(-0.72, 0.12)],
          [P(0.02, 0.04), P(0.08, -0.46), P(0.04, -0.9)],
          [P(0, 0.04), P(-0.06, 0.5), P(0.02, 0.88)],
        ]
      : [
          [P(0.8, 0.02), P(0.4, -0.02), P(0, 0.02), P(-0.4, 0.04), P(-0.8, 0.06)],
          [P(0, 0.02), P(0.02, -0.46), P(0.04, -0.92)],
          [P(0, 0.02), P(-0.02, 0.5), P(0.02, 0.92)],
        ],
    fossae: [{ x: 0, y: 0.02, rx: 0.3, ry: 0.22 }],
    pits: [P(0.78, 0.02), P(0, 0.02), P(-0.78, 0.06)],
  };
}

const GENERATORS = {
  incisor,
  canine,
  premolar,
  molar: (variant) => (variant.startsWith('upper') ? upperMolar(variant) : lowerMolar(variant)),
};

/** The shape of a right-side tooth in millimetres (see the frame above), with its type. */
export function crownShape(id) {
  const crown = CROWNS[id];
  if (!crown) throw new Error(`no crown for tooth ${id}`);
  const shape = GENERATORS[crown.type](crown.variant);
  const hx = crown.md / 2;
  const hy = crown.bl / 2;
  const scale = (p) => ({ x: p.x * hx, y: p.y * hy });
  return {
    type: crown.type,
    outline: shape.outline.map(scale),
    cusps: shape.cusps.map((c) => ({ ...scale(c), r: c.r * Math.max(hx, hy) })),
    edges: (shape.edges ?? []).map((line) => line.map(scale)),
    ridges: shape.ridges.map((line) => line.map(scale)),
    fossae: (shape.fossae ?? []).map((f) => ({ ...scale(f), rx: f.rx * hx, ry: f.ry * hy })),
    fissures: shape.fissures.map((line) => line.map(scale)),
    pits: shape.pits.map(scale),
  };
}
