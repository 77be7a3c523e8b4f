// Builds an in-window benchmark script (entry → one IIFE file in <dir>/out) with the client's own modules.
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const frontend = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../frontend');

export function windowScriptConfig(dir, entry, name, fileName) {
  return {
    root: dir,
    logLevel: 'warn',
    resolve: { alias: { dexie: path.join(frontend, 'node_modules/dexie') } },
    build: {
      outDir: process.env.N6_BENCH_OUT ?? path.join(dir, 'out'),
      emptyOutDir: true,
      lib: { entry: path.join(dir, entry), formats: ['iife'], name, fileName: () => fileName },
    },
  };
}
