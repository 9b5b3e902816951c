import { defineConfig } from 'vitest/config';
import { sodiumWasm } from './tooling/sodiumWasm.ts';

export default defineConfig({
  oxc: {
    jsx: { runtime: 'automatic', importSource: 'preact' },
  },
  plugins: [sodiumWasm()],
  test: {
    include: ['tests/**/*.test.ts', 'tooling/**/*.test.ts'],
    environment: 'node',
  },
});
