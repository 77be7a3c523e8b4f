// Places the built tooth pictures on a chart-sized board (795 × 900 units, each arch scaled into
// its half and centred) and writes a PNG, to look at them the way the chart shows them.
//   node scripts/teeth/contactSheet.mjs OUTPUT.png [--scale N] [--boxes]

import { spawnSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { ARCH_SIZES, TOOTH_BOXES, TOOTH_IDS, toothJaw } from './toothBoxes.mjs';

const TEETH_DIR = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'public', 'assets', 'templates', 'dental', 'teeth');

const BOARD = { width: 795, height: 900, half: 430, gap: 40 };

const args = process.argv.slice(2);
const output = args.find((a) => !a.startsWith('--'));
if (!output) throw new Error('usage: contactSheet.mjs OUTPUT.png [--scale N] [--boxes]');
const scaleAt = args.indexOf('--scale');
const zoom = scaleAt >= 0 ? Number(args[scaleAt + 1]) : 2;
const boxes = args.includes('--boxes');

function archPlacement(jaw) {
  const { width, height } = ARCH_SIZES[jaw];
  const r = Math.min(BOARD.width / width, BOARD.half / height);
  const top = jaw === 'upper' ? 0 : BOARD.half + BOARD.gap;
  return { r, x: (BOARD.width - width * r) / 2, y: top + (BOARD.half - height * r) / 2 };
}

const drawing = [];
for (const id of TOOTH_IDS) {
  const [bx, by, bw, bh] = TOOTH_BOXES[id];
  const arch = archPlacement(toothJaw(id));
  const x = Math.round((arch.x + bx * arch.r) * zoom);
  const y = Math.round((arch.y + by * arch.r) * zoom);
  const w = Math.round(bw * arch.r * zoom);
  const h = Math.round(bh * arch.r * zoom);
  drawing.push('(', join(TEETH_DIR, `${id}.webp`), '-resize', `${w}x${h}!`, ')', '-geometry', `+${x}+${y}`, '-composite');
  if (boxes) drawing.push('-fill', 'none', '-stroke', '#d0d8e0', '-draw', `rectangle ${x},${y} ${x + w},${y + h}`);
}

const result = spawnSync(
  'convert',
  ['-size', `${BOARD.width * zoom}x${BOARD.height * zoom}`, 'xc:#ffffff', ...drawing, output],
  { encoding: 'utf8' },
);
if (result.status !== 0) throw new Error(`convert failed: ${result.stderr || result.error?.message}`);
console.log(`contact sheet: ${output}`);
