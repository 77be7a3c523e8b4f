// Smooth curves through point lists (Catmull-Rom splines written as cubic Bézier segments).

const fmt = (n) => (Math.round(n * 1000) / 1000).toString();

/** The cubic segments [start, c1, c2, end] of a smooth curve through `points`. */
function segments(points, closed) {
  const n = points.length;
  const at = (i) => (closed ? points[(i + n) % n] : points[Math.min(n - 1, Math.max(0, i))]);
  const count = closed ? n : n - 1;
  const result = [];
  for (let i = 0; i < count; i++) {
    const p0 = at(i - 1);
    const p1 = at(i);
    const p2 = at(i + 1);
    const p3 = at(i + 2);
    result.push([
      p1,
      { x: p1.x + (p2.x - p0.x) / 6, y: p1.y + (p2.y - p0.y) / 6 },
      { x: p2.x - (p3.x - p1.x) / 6, y: p2.y - (p3.y - p1.y) / 6 },
      p2,
    ]);
  }
  return result;
}

function pathData(points, closed) {
  const parts = segments(points, closed).map(
    ([, c1, c2, end]) => `C${fmt(c1.x)} ${fmt(c1.y)} ${fmt(c2.x)} ${fmt(c2.y)} ${fmt(end.x)} ${fmt(end.y)}`,
  );
  return `M${fmt(points[0].x)} ${fmt(points[0].y)}${parts.join('')}${closed ? 'Z' : ''}`;
}

export const closedPath = (points) => pathData(points, true);
export const openPath = (points) => pathData(points, false);

/** Points along the closed curve through `points`, `steps` per segment. */
export function sampleClosed(points, steps = 12) {
  return segments(points, true).flatMap(([p0, c1, c2, p3]) =>
    Array.from({ length: steps }, (_, k) => {
      const t = k / steps;
      const u = 1 - t;
      const w = [u * u * u, 3 * u * u * t, 3 * u * t * t, t * t * t];
      return {
        x: w[0] * p0.x + w[1] * c1.x + w[2] * c2.x + w[3] * p3.x,
        y: w[0] * p0.y + w[1] * c1.y + w[2] * c2.y + w[3] * p3.y,
      };
    }),
  );
}
