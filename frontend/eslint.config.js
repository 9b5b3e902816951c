import './tooling/eslintTypeScript.js';
import js from '@eslint/js';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';

export default tseslint.config(
  { ignores: ['dist/', 'test-results/'] },
  js.configs.recommended,
  tseslint.configs.recommendedTypeChecked,
  {
    languageOptions: {
      parserOptions: {
        project: ['./tsconfig.json', './tsconfig.node.json'],
        tsconfigRootDir: import.meta.dirname,
      },
    },
  },
  {
    files: ['src/**/*.{ts,tsx}', 'tests/**/*.{ts,tsx}'],
    languageOptions: { globals: globals.browser },
    plugins: { 'react-hooks': reactHooks },
    // The rules of hooks hold for Preact's hooks as for React's. The rest of
    // the plugin's recommended set checks what the React Compiler needs to
    // memoize a component safely (refs named *Ref, no ref written during
    // render, pure render bodies); Preact has no such compiler, and the
    // views keep the latest callback in a ref on purpose.
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'error',
    },
  },
  {
    // Vitest's asymmetric matchers (expect.any and the like) are typed `any`
    // so that they fit any field they stand in for.
    files: ['tests/**/*.ts'],
    rules: { '@typescript-eslint/no-unsafe-assignment': 'off' },
  },
  {
    files: ['**/*.{js,mjs}', 'vite.config.ts', 'vitest.config.ts', 'tooling/**/*.ts'],
    languageOptions: { globals: globals.node },
  },
  {
    // The browser tests drive Chromium from Node, and the functions they hand
    // to page.evaluate run in the page.
    files: ['browser-tests/**/*.mjs'],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
);
