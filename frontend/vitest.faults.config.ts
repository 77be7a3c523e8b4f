// The sync fault-injection run: the engine in Node against the real clinic service through the fault proxy.
// With N6_BENCH=1 it runs the push benchmark instead. Needs N6_SERVICE_BINARY; N6_FAULT_CYCLES and N6_FAULT_SEED choose the run's length and seed.
import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    environment: 'node',
    include: process.env.N6_BENCH === '1' ? ['**/*.benchrun.ts'] : ['**/*.faults.ts'],
    exclude: ['node_modules/**', 'dist-desktop/**'],
    testTimeout: 3_600_000,
    hookTimeout: 60_000,
  },
});
