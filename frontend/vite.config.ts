import { defineConfig } from 'vite';
import { checkBuildOutput } from './tooling/checkBuildOutput.ts';
import { sodiumWasm } from './tooling/sodiumWasm.ts';

// The agent embeds whatever lands in the output folder, so the build is kept
// to the exact file set the shell's asset table expects: one page, one script
// bundle, one stylesheet, the seven fonts and libsodium's WebAssembly, all
// under content-hashed names.
export default defineConfig(({ mode }) => ({
  base: '/',
  oxc: {
    jsx: { runtime: 'automatic', importSource: 'preact' },
  },
  build: {
    outDir: process.env['HALYX_FRONTEND_OUT'] ?? 'dist',
    emptyOutDir: true,
    assetsDir: 'assets',
    assetsInlineLimit: 0,
    modulePreload: false,
    sourcemap: false,
    copyPublicDir: false,
    rolldownOptions: {
      output: { codeSplitting: false },
    },
  },
  plugins: [sodiumWasm(), checkBuildOutput({ allowTestHooks: mode === 'e2e' })],
}));
