import { readdirSync, readFileSync } from 'node:fs';
import { brotliCompressSync, constants as zlib } from 'node:zlib';
import { join, relative, resolve, sep } from 'node:path';
import type { Plugin } from 'vite';

// The shell serves the build from an embedded asset table under a content
// security policy with no room for inline code, so the build is checked file
// by file: a stray preload link, an inlined asset or an extra chunk would
// otherwise only show up as a blank window in the agent.

/** The global through which the browser tests' build makes a view fail. */
export const TEST_HOOK_MARKER = '__HALYX_TEST_FAULTS__';

export const EXPECTED_FONTS = [
  'funnel-display-latin-600-normal',
  'funnel-display-latin-700-normal',
  'funnel-sans-latin-400-normal',
  'funnel-sans-latin-500-normal',
  'archivo-latin-400-normal',
  'archivo-latin-500-normal',
  'archivo-latin-600-normal',
] as const;

export interface BuildCheckOptions {
  /** The browser tests' build carries the fault hook; a production build must not. */
  readonly allowTestHooks: boolean;
}

const HASH = '[A-Za-z0-9_-]{8}';
const SCRIPT_NAME = new RegExp(`^assets/index-${HASH}\\.js$`);
const STYLE_NAME = new RegExp(`^assets/index-${HASH}\\.css$`);
const WASM_NAME = new RegExp(`^assets/libsodium-sumo-${HASH}\\.wasm$`);
const WASM_MAGIC = Buffer.from([0x00, 0x61, 0x73, 0x6d]);
/** The first bytes of a WebAssembly module in Base64, as an inline copy would start. */
const INLINE_WASM = 'AGFzbQ';
const FONT_NAMES = new Map(EXPECTED_FONTS.map((font) => [font, new RegExp(`^assets/${font}-${HASH}\\.woff2$`)]));

function listFiles(folder: string): string[] {
  const files: string[] = [];
  for (const entry of readdirSync(folder, { withFileTypes: true, recursive: true })) {
    if (entry.isFile()) {
      files.push(relative(folder, join(entry.parentPath, entry.name)).split(sep).join('/'));
    }
  }
  return files.sort();
}

/** The page exactly as the shell expects it, whitespace between tags aside. */
export function expectedPage(script: string, style: string): string {
  return [
    '<!doctype html>',
    '<html lang="en">',
    '<head>',
    '<meta charset="UTF-8" />',
    '<meta name="viewport" content="width=device-width, initial-scale=1.0" />',
    '<title>Vostrel Halyx</title>',
    `<script type="module" crossorigin src="/${script}"></script>`,
    `<link rel="stylesheet" crossorigin href="/${style}">`,
    '</head>',
    '<body>',
    '<div id="root"></div>',
    '</body>',
    '</html>',
  ].join('');
}

function withoutLayout(html: string): string {
  return html.trim().replace(/>\s+</g, '><');
}

function cssUrls(css: string): string[] {
  return [...css.matchAll(/url\(\s*(['"]?)([^'")]*)\1\s*\)/g)].map((match) => match[2] ?? '');
}

/** Every way the folder differs from the expected build; empty when it matches. */
export function findBuildProblems(outDir: string, options: BuildCheckOptions): string[] {
  const problems: string[] = [];
  const files = listFiles(outDir);
  const claimed = new Set<string>(['index.html']);

  const pick = (label: string, pattern: RegExp): string | undefined => {
    const matches = files.filter((file) => pattern.test(file));
    if (matches.length !== 1) {
      problems.push(`expected one ${label}, found ${matches.length}`);
    }
    matches.forEach((file) => claimed.add(file));
    return matches.length === 1 ? matches[0] : undefined;
  };

  if (!files.includes('index.html')) {
    problems.push('index.html is missing');
  }
  const script = pick('script bundle', SCRIPT_NAME);
  const style = pick('stylesheet', STYLE_NAME);
  const fonts = [...FONT_NAMES].map(([font, pattern]) => pick(`font ${font}`, pattern));
  const wasm = pick("libsodium's WebAssembly", WASM_NAME);

  for (const file of files) {
    if (!claimed.has(file)) {
      problems.push(`unexpected file ${file}`);
    }
  }

  if (files.includes('index.html') && script !== undefined && style !== undefined) {
    const page = withoutLayout(readFileSync(join(outDir, 'index.html'), 'utf8'));
    if (page !== expectedPage(script, style)) {
      problems.push(`index.html differs from the expected page: ${page}`);
    }
  }

  if (style !== undefined) {
    const referenced = cssUrls(readFileSync(join(outDir, style), 'utf8'));
    const served = new Set(fonts.filter((font) => font !== undefined).map((font) => `/${font}`));
    for (const url of referenced) {
      if (!served.has(url)) {
        problems.push(`the stylesheet refers to ${url}`);
      }
    }
    for (const font of served) {
      if (!referenced.includes(font)) {
        problems.push(`the stylesheet never uses ${font}`);
      }
    }
  }

  if (wasm !== undefined && !readFileSync(join(outDir, wasm)).subarray(0, 4).equals(WASM_MAGIC)) {
    problems.push(`${wasm} is not WebAssembly`);
  }

  if (script !== undefined) {
    const code = readFileSync(join(outDir, script), 'utf8');
    if (!options.allowTestHooks && code.includes(TEST_HOOK_MARKER)) {
      problems.push('the script bundle contains the browser tests\' fault hook');
    }
    // Only the owner window runs libsodium, so only it fetches the module.
    if (code.includes(INLINE_WASM)) {
      problems.push('the script bundle carries WebAssembly inline');
    }
    if (wasm !== undefined && !code.includes(`/${wasm}`)) {
      problems.push(`the script bundle never refers to /${wasm}`);
    }
  }
  return problems;
}

export interface FileSize {
  readonly file: string;
  readonly raw: number;
  /** As the agent's build stores it: Brotli at its highest quality. */
  readonly brotli: number;
}

/** The bytes of the script bundle, the stylesheet and the WebAssembly, raw and compressed. */
export function bundleSizes(outDir: string): FileSize[] {
  return listFiles(outDir)
    .filter((file) => SCRIPT_NAME.test(file) || STYLE_NAME.test(file) || WASM_NAME.test(file))
    .map((file) => {
      const bytes = readFileSync(join(outDir, file));
      const compressed = brotliCompressSync(bytes, { params: { [zlib.BROTLI_PARAM_QUALITY]: zlib.BROTLI_MAX_QUALITY } });
      return { file, raw: bytes.length, brotli: compressed.length };
    });
}

function sizeLabel(file: string): string {
  if (file.endsWith('.js')) {
    return 'JS  ';
  }
  return file.endsWith('.css') ? 'CSS ' : 'Wasm';
}

export function sizeReport(sizes: readonly FileSize[]): string {
  return sizes
    .map((size) => `${sizeLabel(size.file)} ${size.raw} B raw, ${size.brotli} B Brotli (${size.file})`)
    .join('\n');
}

/** Fails `vite build` when the written output is not the expected file set. */
export function checkBuildOutput(options: BuildCheckOptions): Plugin {
  let outDir = '';
  return {
    name: 'halyx-check-build-output',
    apply: 'build',
    configResolved(config) {
      outDir = resolve(config.root, config.build.outDir);
    },
    closeBundle() {
      const problems = findBuildProblems(outDir, options);
      if (problems.length > 0) {
        throw new Error(`The build in ${outDir} is not what the agent embeds:\n- ${problems.join('\n- ')}`);
      }
      console.log(sizeReport(bundleSizes(outDir)));
    },
  };
}
