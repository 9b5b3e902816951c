import { defineConfig } from 'vite';
import { checkBuildOutput } from './tooling/checkBuildOutput.ts';
import { sodiumWasm } from './tooling/sodiumWasm.ts';

// The agent embeds whatever lands in the output folder, so the build is kept
// to the exact file set the shell's asset table expects: one page, its entry
// script with the popover, a chunk for each other window (and those they
// share), the page's stylesheet with the popover's rules and what every
// window shares, the other windows' own stylesheets, which their chunks fetch
// with their code, the seven fonts and libsodium's WebAssembly, all under
// content-hashed names.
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
  },
  plugins: [sodiumWasm(), checkBuildOutput({ allowTestHooks: mode === 'browser-tests' })],
}));
