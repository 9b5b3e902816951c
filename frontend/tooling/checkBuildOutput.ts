import { readdirSync, readFileSync } from 'node:fs';
import { brotliCompressSync, constants as zlib } from 'node:zlib';
import { join, relative, resolve, sep } from 'node:path';
import type { Plugin } from 'vite';

// The shell serves the build from an embedded asset table under a content
// security policy with no room for inline code, so the build is checked file
// by file: a stray preload link, an inlined asset or a chunk that names a
// file the build lacks would otherwise only show up as a blank window in the
// agent.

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
const CHUNK_NAME = new RegExp(`^assets/[A-Za-z0-9_.-]+-${HASH}\\.js$`);
const STYLE_NAME = new RegExp(`^assets/index-${HASH}\\.css$`);
/** A window's own rules, which its chunk fetches with its code. */
const WINDOW_STYLE_NAME = new RegExp(`^assets/(?!index-)[A-Za-z0-9_.-]+-${HASH}\\.css$`);
const WASM_NAME = new RegExp(`^assets/libsodium-sumo-${HASH}\\.wasm$`);
const WASM_MAGIC = Buffer.from([0x00, 0x61, 0x73, 0x6d]);
/** The first bytes of a WebAssembly module in Base64, as an inline copy would start. */
const INLINE_WASM = 'AGFzbQ';
const FONT_NAMES = new Map(EXPECTED_FONTS.map((font) => [font, new RegExp(`^assets/${font}-${HASH}\\.woff2$`)]));

/** The windows other than the popover, each loaded on demand from a chunk named after its view module. */
export const VIEW_CHUNKS = ['TodayView', 'PreviewView', 'OwnerView'] as const;
const OWNER_CHUNK: (typeof VIEW_CHUNKS)[number] = 'OwnerView';
/**
 * A binding libsodium's JavaScript glue makes and our own code never names:
 * wherever it appears, the glue was bundled.
 */
export const SODIUM_GLUE_MARKER = '_sodium_library_version_major=';

function listFiles(folder: string): string[] {
  const files: string[] = [];
  for (const entry of readdirSync(folder, { withFileTypes: true, recursive: true })) {
    if (entry.isFile()) {
      files.push(relative(folder, join(entry.parentPath, entry.name)).split(sep).join('/'));
    }
  }
  return files.sort();
}

/**
 * The page exactly as the shell expects it, whitespace between tags aside:
 * its entry script and its stylesheet, and no other resource.
 */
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

interface ModuleImport {
  /** The imported file as a path of the build folder. */
  readonly file: string;
  readonly dynamic: boolean;
}

// The bundler writes every import between quotes or backticks, with a path
// relative to the importing file or from the root; bare names and text that
// merely looks like an import are not paths of the build and are passed over.
const IMPORT_PATTERN = /\bimport\s*\(\s*(["'`])([^"'`]+)\1\s*\)|\b(?:from|import)\s*(["'`])([^"'`]+)\3/g;

function importsOf(file: string, code: string): ModuleImport[] {
  const base = new URL(`file:///${file}`);
  const found: ModuleImport[] = [];
  for (const match of code.matchAll(IMPORT_PATTERN)) {
    const dynamic = match[2] !== undefined;
    const specifier = match[2] ?? match[4] ?? '';
    if (/^\.{0,2}\//.test(specifier) && specifier.endsWith('.js')) {
      found.push({ file: new URL(specifier, base).pathname.slice(1), dynamic });
    }
  }
  return found;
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
  const script = pick('entry script', SCRIPT_NAME);
  const style = pick('stylesheet', STYLE_NAME);
  const fonts = [...FONT_NAMES].map(([font, pattern]) => pick(`font ${font}`, pattern));
  const wasm = pick("libsodium's WebAssembly", WASM_NAME);
  const viewChunks = new Map(
    VIEW_CHUNKS.map((view) => [view, pick(`chunk of ${view}`, new RegExp(`^assets/${view}-${HASH}\\.js$`))]),
  );
  const scripts = files.filter((file) => file.endsWith('.js'));
  scripts.filter((file) => CHUNK_NAME.test(file)).forEach((file) => claimed.add(file));
  const windowStyles = files.filter((file) => WINDOW_STYLE_NAME.test(file));
  windowStyles.forEach((file) => claimed.add(file));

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

  // A window's stylesheet arrives with its chunk, after the page's own; the
  // fonts are the page's alone.
  const scriptTexts = scripts.map((file) => readFileSync(join(outDir, file), 'utf8'));
  for (const file of windowStyles) {
    if (!scriptTexts.some((code) => code.includes(file))) {
      problems.push(`no script loads the stylesheet ${file}`);
    }
    for (const url of cssUrls(readFileSync(join(outDir, file), 'utf8'))) {
      problems.push(`the stylesheet ${file} refers to ${url}`);
    }
  }

  if (wasm !== undefined && !readFileSync(join(outDir, wasm)).subarray(0, 4).equals(WASM_MAGIC)) {
    problems.push(`${wasm} is not WebAssembly`);
  }

  const ownerChunk = viewChunks.get(OWNER_CHUNK);
  const imports = new Map<string, ModuleImport[]>();
  for (const file of scripts) {
    const code = readFileSync(join(outDir, file), 'utf8');
    imports.set(file, importsOf(file, code));
    if (!options.allowTestHooks && code.includes(TEST_HOOK_MARKER)) {
      problems.push(`${file} contains the browser tests' fault hook`);
    }
    // Only the owner window runs libsodium, so only its chunk carries the
    // glue and fetches the module.
    if (code.includes(INLINE_WASM)) {
      problems.push(`${file} carries WebAssembly inline`);
    }
    if (file !== ownerChunk && code.includes(SODIUM_GLUE_MARKER)) {
      problems.push(`${file} carries libsodium, which only the owner view's chunk may`);
    }
    if (wasm !== undefined) {
      const refers = code.includes(`/${wasm}`);
      if (file === ownerChunk && !refers) {
        problems.push(`${file} never refers to /${wasm}`);
      } else if (file !== ownerChunk && refers) {
        problems.push(`${file} refers to /${wasm}, which only the owner view's chunk may`);
      }
    }
  }

  for (const [file, found] of imports) {
    for (const target of found) {
      if (!imports.has(target.file)) {
        problems.push(`${file} imports ${target.file}, which the build does not hold`);
      }
    }
  }
  if (script !== undefined) {
    // A chunk is served only because the entry leads to it; one that nothing
    // reaches would be dead weight in the agent.
    const reached = new Set<string>([script]);
    const queue = [script];
    for (let next = queue.shift(); next !== undefined; next = queue.shift()) {
      for (const target of imports.get(next) ?? []) {
        if (imports.has(target.file) && !reached.has(target.file)) {
          reached.add(target.file);
          queue.push(target.file);
        }
      }
    }
    scripts
      .filter((file) => !reached.has(file))
      .forEach((file) => problems.push(`no script of the build imports ${file}`));
    const loadedOnDemand = new Set(
      (imports.get(script) ?? []).filter((target) => target.dynamic).map((target) => target.file),
    );
    for (const [view, chunk] of viewChunks) {
      if (chunk !== undefined && !loadedOnDemand.has(chunk)) {
        problems.push(`the entry script does not load ${view}'s chunk on demand`);
      }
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

/** The bytes of every script, the stylesheet and the WebAssembly, raw and compressed. */
export function bundleSizes(outDir: string): FileSize[] {
  return listFiles(outDir)
    .filter((file) => /\.(js|css|wasm)$/.test(file))
    .map((file) => {
      const bytes = readFileSync(join(outDir, file));
      const compressed = brotliCompressSync(bytes, {
        params: { [zlib.BROTLI_PARAM_QUALITY]: zlib.BROTLI_MAX_QUALITY },
      });
      return { file, raw: bytes.length, brotli: compressed.length };
    });
}

function sizeLabel(file: string): string {
  if (SCRIPT_NAME.test(file)) {
    return 'JS entry';
  }
  if (file.endsWith('.js')) {
    return 'JS chunk';
  }
  return file.endsWith('.css') ? 'CSS     ' : 'Wasm    ';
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
