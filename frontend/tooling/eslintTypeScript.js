import Module from 'node:module';

// typescript-eslint needs the compiler's JavaScript API, which the native
// TypeScript 7 the front end builds with no longer has. ESLint alone runs on
// the newest TypeScript typescript-eslint supports, installed under another
// name so that `tsc` stays the one the build checks with; every `typescript`
// that ESLint's packages ask for is sent there. Imported first by the ESLint
// config, before anything that loads the compiler. Both packages install a
// `tsc` command and either may take node_modules/.bin, so `npm run check`
// names TypeScript 7's own.

/** @typedef {(this: unknown, request: string, ...rest: unknown[]) => string} ResolveFilename */
const loader = /** @type {{ _resolveFilename: ResolveFilename }} */ (/** @type {unknown} */ (Module));
const resolveFilename = loader._resolveFilename;
loader._resolveFilename = /** @type {ResolveFilename} */ (
  function resolveTypeScriptForEslint(request, ...rest) {
    return resolveFilename.call(this, request === 'typescript' ? 'typescript-for-eslint' : request, ...rest);
  }
);
