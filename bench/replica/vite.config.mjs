// Builds the in-window part of the replica bootstrap benchmark into one script to inject.
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const frontend = path.resolve(here, '../../frontend');

export default {
  root: here,
  logLevel: 'warn',
  resolve: { alias: { dexie: path.join(frontend, 'node_modules/dexie') } },
  build: {
    outDir: process.env.N6_BENCH_OUT ?? path.join(here, 'out'),
    emptyOutDir: true,
    lib: { entry: path.join(here, 'bootstrapBench.entry.ts'), formats: ['iife'], name: 'n6BootstrapBench', fileName: () => 'bootstrapBench.js' },
  },
};
