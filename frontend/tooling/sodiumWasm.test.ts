import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { findWasmLiteral } from './sodiumWasm.ts';

describe('findWasmLiteral', () => {
  it('finds the one WebAssembly module in the installed libsodium script', () => {
    const main = createRequire(import.meta.url).resolve('libsodium-sumo');
    const script = readFileSync(join(dirname(main), '..', 'modules-sumo-esm', 'libsodium-sumo.mjs'), 'utf8');
    const { start, end, base64 } = findWasmLiteral(script);
    expect(script.slice(start, end)).toBe(`"${base64}"`);
    const bytes = Buffer.from(base64, 'base64');
    expect(bytes.subarray(0, 8)).toStrictEqual(Buffer.from([0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00]));
    expect(WebAssembly.validate(bytes)).toBe(true);
  });

  it.each([
    ['none', 'var a = "text";'],
    ['two', 'var a = "AGFzbQEAAAA=", b = "AGFzbQEAAAA=";'],
  ])('refuses a script with %s', (_case, script) => {
    expect(() => findWasmLiteral(script)).toThrow(/expected one WebAssembly literal/);
  });
});
