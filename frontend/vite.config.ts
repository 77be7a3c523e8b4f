import type { Plugin } from 'vite';
import { defineConfig } from 'vitest/config';
import { randomBytes } from 'node:crypto';

/** The build identity: twelve hex digits, "-", and the UTC build time (yyyymmddThhmmssZ). */
function makeBuildIdentity(now: Date): { buildId: string; builtAt: string } {
  const stamp = now.toISOString().replace(/[-:]/g, '').replace(/\.\d{3}Z$/, 'Z');
  return { buildId: `${randomBytes(6).toString('hex')}-${stamp}`, builtAt: now.toISOString() };
}

const identity = makeBuildIdentity(new Date());

/** Emits /build.json beside the boot page. */
function buildJsonPlugin(): Plugin {
  return {
    name: 'n6-build-json',
    generateBundle() {
      this.emitFile({
        type: 'asset',
        fileName: 'build.json',
        source: `${JSON.stringify({ buildId: identity.buildId, builtAt: identity.builtAt, version: 1 }, null, 2)}\n`,
      });
    },
  };
}

export default defineConfig({
  base: '/',
  define: {
    __N6_BUILD_ID__: JSON.stringify(identity.buildId),
  },
  plugins: [buildJsonPlugin()],
  build: {
    outDir: 'dist-desktop',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    rollupOptions: {
      input: { desktop: 'desktop.html' },
      // Icon modules carry a "use client" directive meant for server rendering; a client bundle has nothing to keep.
      onwarn(warning, warn) {
        if (warning.code === 'MODULE_LEVEL_DIRECTIVE') return;
        warn(warning);
      },
    },
  },
  test: {
    environment: 'node',
    include: ['**/*.test.ts', '**/*.test.tsx'],
    exclude: ['node_modules/**', 'dist-desktop/**'],
  },
});
