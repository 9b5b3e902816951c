import { readFileSync } from 'node:fs';
import type { Plugin } from 'vite';

// libsodium's build carries its WebAssembly as one Base64 string literal in
// the script, which every window would then load, parse and keep, although
// only the owner window ever runs it. The agent's build moves it into an asset
// of its own, fetched by the owner window alone; the tests, which load the
// package as published, keep the inline copy.

/** The module that names the asset: its URL in a build, null elsewhere. */
export const SODIUM_WASM_MODULE = 'virtual:sodium-wasm';
const RESOLVED = `\0${SODIUM_WASM_MODULE}`;
const WASM_MAGIC = 'AGFzbQ';

/** Where the WebAssembly's Base64 literal lies in the package's script; throws unless there is exactly one. */
export function findWasmLiteral(code: string): {
  readonly start: number;
  readonly end: number;
  readonly base64: string;
} {
  const literals = [...code.matchAll(new RegExp(`"(${WASM_MAGIC}[A-Za-z0-9+/]*={0,2})"`, 'g'))];
  const [literal] = literals;
  if (literals.length !== 1 || literal === undefined || literal[1] === undefined) {
    throw new Error(`expected one WebAssembly literal in libsodium's script, found ${literals.length}`);
  }
  return { start: literal.index, end: literal.index + literal[0].length, base64: literal[1] };
}

export function sodiumWasm(): Plugin {
  let building = false;
  let packageScript: string | null = null;
  let reference = '';
  return {
    name: 'halyx-sodium-wasm',
    configResolved(config) {
      building = config.command === 'build';
    },
    async buildStart() {
      if (!building) {
        return;
      }
      const resolved = await this.resolve('libsodium-sumo', undefined);
      if (resolved === null) {
        throw new Error('libsodium-sumo is not installed');
      }
      packageScript = resolved.id;
      const { base64 } = findWasmLiteral(readFileSync(packageScript, 'utf8'));
      reference = this.emitFile({ type: 'asset', name: 'libsodium-sumo.wasm', source: Buffer.from(base64, 'base64') });
    },
    resolveId(id) {
      return id === SODIUM_WASM_MODULE ? RESOLVED : null;
    },
    load(id) {
      if (id !== RESOLVED) {
        return null;
      }
      return building ? `export default import.meta.ROLLUP_FILE_URL_${reference};` : 'export default null;';
    },
    transform(code, id) {
      if (!building || id !== packageScript) {
        return null;
      }
      // Only read when no instantiateWasm is given, which a build never does.
      const { start, end } = findWasmLiteral(code);
      return { code: `${code.slice(0, start)}""${code.slice(end)}`, map: null };
    },
  };
}
