import { defineConfig } from 'vite';
import { checkBuildOutput } from './tooling/checkBuildOutput.ts';

// The agent embeds whatever lands in the output folder, so the build is kept
// to the exact file set the shell's asset table expects: one page, one script
// bundle, one stylesheet and the seven fonts, all under content-hashed names.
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
    // One bundle by design; libsodium's WebAssembly alone is most of it.
    chunkSizeWarningLimit: 800,
    rolldownOptions: {
      output: { codeSplitting: false },
    },
  },
  plugins: [checkBuildOutput({ allowTestHooks: mode === 'e2e' })],
}));
