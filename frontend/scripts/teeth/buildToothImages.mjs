// Writes the 32 tooth pictures of the dental chart as WebP files under public/, where the build
// picks them up: SVG from the shape generators, PNG by rsvg-convert, WebP by cwebp.
// Does nothing when every picture is newer than the generator's sources.
//   node scripts/teeth/buildToothImages.mjs [--force]

import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, renameSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { TOOTH_IDS } from './toothBoxes.mjs';
import { toothSvg } from './toothSvg.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const TEETH_DIR = join(here, '..', '..', 'public', 'assets', 'templates', 'dental', 'teeth');

const TOOLS = { 'rsvg-convert': 'librsvg2-bin', cwebp: 'webp' };

function mtime(path) {
  try {
    return statSync(path).mtimeMs;
  } catch {
    return -Infinity;
  }
}

function upToDate() {
  const sources = readdirSync(here)
    .filter((name) => name.endsWith('.mjs'))
    .map((name) => mtime(join(here, name)));
  // The box table is the chart's.
  sources.push(mtime(join(here, '../../dental/toothNotes/screens/chart/toothBoxes.json')));
  const newestSource = Math.max(...sources);
  return TOOTH_IDS.every((id) => mtime(join(TEETH_DIR, `${id}.webp`)) > newestSource);
}

function run(tool, args) {
  const result = spawnSync(tool, args, { encoding: 'utf8' });
  if (result.error?.code === 'ENOENT') {
    throw new Error(`${tool} is not installed (Debian package ${TOOLS[tool]}; scripts/setup.sh installs it)`);
  }
  if (result.status !== 0) {
    throw new Error(`${tool} ${args.join(' ')} failed: ${result.stderr || result.error?.message || result.status}`);
  }
}

function build() {
  mkdirSync(TEETH_DIR, { recursive: true });
  const work = mkdtempSync(join(tmpdir(), 'n6-teeth-'));
  try {
    for (const id of TOOTH_IDS) {
      const svg = join(work, `${id}.svg`);
      const png = join(work, `${id}.png`);
      const target = join(TEETH_DIR, `${id}.webp`);
      const partial = `${target}.partial`;
      writeFileSync(svg, toothSvg(id));
      run('rsvg-convert', ['--format', 'png', '--output', png, svg]);
      run('cwebp', ['-quiet', '-q', '90', '-alpha_q', '100', png, '-o', partial]);
      // Moved into place only when whole, so a broken run never leaves a picture that looks fresh.
      renameSync(partial, target);
    }
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}

const force = process.argv.includes('--force');
if (!force && upToDate()) {
  console.log('tooth images: up to date');
} else {
  build();
  console.log(`tooth images: wrote ${TOOTH_IDS.length} pictures to ${TEETH_DIR}`);
}
