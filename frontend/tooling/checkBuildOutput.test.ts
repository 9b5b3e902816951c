import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import {
  bundleSizes,
  EXPECTED_FONTS,
  findBuildProblems,
  SODIUM_GLUE_MARKER,
  sizeReport,
  TEST_HOOK_MARKER,
} from './checkBuildOutput.ts';

type Files = Map<string, string>;

const SCRIPT = 'assets/index-AbCd_-12.js';
const STYLE = 'assets/index-9apYfeW1.css';
const WASM = 'assets/libsodium-sumo-Xx000000.wasm';
const TODAY = 'assets/TodayView-Td000000.js';
const PREVIEW = 'assets/PreviewView-Pv000000.js';
const OWNER = 'assets/OwnerView-Ow000000.js';
const SHARED = 'assets/PlanDialog-Sh000000.js';
/** The windows' own rules, which the bundler names after the chunk they share. */
const WINDOW_STYLE = 'assets/PlanDialog-Sh000001.css';
const OWNER_CODE = `import{a}from"./index-AbCd_-12.js";import{b}from"./PlanDialog-Sh000000.js";n.${SODIUM_GLUE_MARKER}e.Yj;fetch(\`/${WASM}\`)`;
const fontFile = (font: string) => `assets/${font}-Mgf2EgkJ.woff2`;

function page(head = '', body = ''): string {
  return `<!doctype html>
<html lang="en">
  <head>
    <meta charset="UTF-8" />
    <meta name="viewport" content="width=device-width, initial-scale=1.0" />
    <title>Vostrel Halyx</title>
    <script type="module" crossorigin src="/${SCRIPT}"></script>
    <link rel="stylesheet" crossorigin href="/${STYLE}">${head}
  </head>
  <body>
    <div id="root"></div>${body}
  </body>
</html>
`;
}

/** A folder as a good build writes it. */
function goodBuild(): Files {
  const css = EXPECTED_FONTS.map((font) => `@font-face{src:url(/${fontFile(font)})format("woff2")}`).join('');
  return new Map<string, string>([
    ['index.html', page()],
    [
      SCRIPT,
      `x=()=>p(()=>import(\`./TodayView-Td000000.js\`),["${WINDOW_STYLE}"]);y=()=>import("./PreviewView-Pv000000.js");z=()=>import('./OwnerView-Ow000000.js')`,
    ],
    [TODAY, 'import{a}from"./index-AbCd_-12.js";import{b}from"./PlanDialog-Sh000000.js";'],
    [PREVIEW, 'import { a } from "/assets/index-AbCd_-12.js";'],
    [OWNER, OWNER_CODE],
    [SHARED, 'import"./index-AbCd_-12.js";'],
    [STYLE, `${css}body{margin:0}`],
    [WINDOW_STYLE, '.plan-bar{display:grid}'],
    [WASM, '\0asm\x01\0\0\0'],
    ...EXPECTED_FONTS.map((font): [string, string] => [fontFile(font), 'wOF2']),
  ]);
}

const folders: string[] = [];
afterEach(() => {
  folders.splice(0).forEach((folder) => rmSync(folder, { recursive: true, force: true }));
});

function write(files: Files): string {
  const folder = mkdtempSync(join(tmpdir(), 'halyx-build-check-'));
  folders.push(folder);
  for (const [path, text] of files) {
    mkdirSync(dirname(join(folder, path)), { recursive: true });
    writeFileSync(join(folder, path), text);
  }
  return folder;
}

function changed(change: (files: Files) => void): Files {
  const files = goodBuild();
  change(files);
  return files;
}

const production = { allowTestHooks: false };

describe('findBuildProblems', () => {
  it('accepts the expected build', () => {
    expect(findBuildProblems(write(goodBuild()), production)).toStrictEqual([]);
  });

  it.each<[string, Files, RegExp]>([
    ['an inline script', changed((f) => f.set('index.html', page('<script>1</script>'))), /index.html differs/],
    ['an inline style', changed((f) => f.set('index.html', page('<style>a{}</style>'))), /index.html differs/],
    [
      'a module preload link',
      changed((f) => f.set('index.html', page('<link rel="modulepreload" crossorigin href="/x.js">'))),
      /index.html differs/,
    ],
    [
      'more than the root in the body',
      changed((f) => f.set('index.html', page('', '<div></div>'))),
      /index.html differs/,
    ],
    [
      'a script without crossorigin',
      changed((f) => f.set('index.html', page().replace('crossorigin src', 'src'))),
      /index.html differs/,
    ],
    [
      'a preloaded face',
      changed((f) =>
        f.set(
          'index.html',
          page(
            `<link rel="preload" as="font" type="font/woff2" crossorigin href="/${fontFile('archivo-latin-600-normal')}">`,
          ),
        ),
      ),
      /index.html differs/,
    ],
    ['a missing page', changed((f) => f.delete('index.html')), /index.html is missing/],
    [
      'a second entry script',
      changed((f) => f.set('assets/index-Zz000000.js', '')),
      /expected one entry script, found 2/,
    ],
    [
      'a script without a hashed name',
      changed((f) => f.set('assets/extra.js', '')),
      /unexpected file assets\/extra.js/,
    ],
    [
      'a chunk nothing imports',
      changed((f) => f.set('assets/view-Zz000000.js', '')),
      /no script of the build imports assets\/view-Zz000000.js/,
    ],
    [
      'chunks that import only each other',
      changed((f) => {
        f.set('assets/a-Zz000000.js', 'import"./b-Zz000000.js"');
        f.set('assets/b-Zz000000.js', 'import("./a-Zz000000.js")');
      }),
      /no script of the build imports assets\/a-Zz000000.js/,
    ],
    [
      'an import of a file the build lacks',
      changed((f) => f.set(TODAY, `${f.get(TODAY) ?? ''}import("./gone-Zz000000.js")`)),
      /TodayView-Td000000.js imports assets\/gone-Zz000000.js, which the build does not hold/,
    ],
    ['a view bundled into the entry', changed((f) => f.delete(PREVIEW)), /expected one chunk of PreviewView, found 0/],
    [
      'a view chunk the entry imports up front',
      changed((f) =>
        f.set(
          SCRIPT,
          (f.get(SCRIPT) ?? '').replace('import("./PreviewView-Pv000000.js")', '0;import"./PreviewView-Pv000000.js"'),
        ),
      ),
      /does not load PreviewView's chunk on demand/,
    ],
    [
      'a stylesheet that no script loads',
      changed((f) => f.set('assets/OwnerView-Ow000000.css', '')),
      /no script loads the stylesheet assets\/OwnerView-Ow000000.css/,
    ],
    [
      "a window's stylesheet that refers to a font",
      changed((f) => f.set(WINDOW_STYLE, `@font-face{src:url(/${fontFile('archivo-latin-400-normal')})}`)),
      /the stylesheet assets\/PlanDialog-Sh000001.css refers to \/assets\/archivo-latin-400-normal/,
    ],
    [
      'libsodium in the entry',
      changed((f) => f.set(SCRIPT, `${f.get(SCRIPT) ?? ''};n.${SODIUM_GLUE_MARKER}1`)),
      /index-AbCd_-12.js carries libsodium/,
    ],
    [
      'libsodium in a shared chunk',
      changed((f) => {
        f.set(SHARED, `${f.get(SHARED) ?? ''};n.${SODIUM_GLUE_MARKER}1`);
        f.set(OWNER, (f.get(OWNER) ?? '').replace(SODIUM_GLUE_MARKER, ''));
      }),
      /PlanDialog-Sh000000.js carries libsodium/,
    ],
    [
      'the WebAssembly fetched by the entry',
      changed((f) => f.set(SCRIPT, `${f.get(SCRIPT) ?? ''};fetch("/${WASM}")`)),
      /index-AbCd_-12.js refers to \/assets\/libsodium-sumo/,
    ],
    ['a WOFF fallback', changed((f) => f.set('assets/archivo-latin-400-normal-Zz000000.woff', '')), /unexpected file/],
    [
      'a font of another weight',
      changed((f) => f.set('assets/archivo-latin-700-normal-Zz000000.woff2', '')),
      /unexpected file/,
    ],
    [
      'a missing font',
      changed((f) => f.delete(fontFile('funnel-sans-latin-500-normal'))),
      /font funnel-sans-latin-500-normal/,
    ],
    ['a copied public file', changed((f) => f.set('favicon.ico', '')), /unexpected file favicon.ico/],
    [
      'a stylesheet that refers to another file',
      changed((f) => f.set(STYLE, `${f.get(STYLE) ?? ''}a{background:url(/assets/bg-00000000.png)}`)),
      /refers to \/assets\/bg-00000000.png/,
    ],
    [
      'an inlined font',
      changed((f) => f.set(STYLE, `${f.get(STYLE) ?? ''}@font-face{src:url(data:font/woff2;base64,AA)}`)),
      /refers to data:font/,
    ],
    [
      'a font the stylesheet never uses',
      changed((f) => f.set(STYLE, (f.get(STYLE) ?? '').replace(`url(/${fontFile('archivo-latin-600-normal')})`, ''))),
      /never uses \/assets\/archivo-latin-600-normal/,
    ],
    ['no WebAssembly', changed((f) => f.delete(WASM)), /expected one libsodium's WebAssembly, found 0/],
    ['a WebAssembly file that is not one', changed((f) => f.set(WASM, 'AGFzbQEAAAA=')), /is not WebAssembly/],
    [
      'WebAssembly inline in the entry',
      changed((f) => f.set(SCRIPT, `${f.get(SCRIPT) ?? ''};"AGFzbQEAAAA="`)),
      /index-AbCd_-12.js carries WebAssembly inline/,
    ],
    [
      'WebAssembly inline in a chunk',
      changed((f) => f.set(OWNER, `${f.get(OWNER) ?? ''};"AGFzbQEAAAA="`)),
      /OwnerView-Ow000000.js carries WebAssembly inline/,
    ],
    [
      'an owner chunk that never fetches the WebAssembly',
      changed((f) => f.set(OWNER, (f.get(OWNER) ?? '').replace(`/${WASM}`, ''))),
      /OwnerView-Ow000000.js never refers/,
    ],
    [
      'the fault hook in the entry',
      changed((f) => f.set(SCRIPT, `${f.get(SCRIPT) ?? ''};globalThis.${TEST_HOOK_MARKER}`)),
      /index-AbCd_-12.js contains the browser tests' fault hook/,
    ],
    [
      'the fault hook in a chunk',
      changed((f) => f.set(TODAY, `${f.get(TODAY) ?? ''};globalThis.${TEST_HOOK_MARKER}`)),
      /TodayView-Td000000.js contains the browser tests' fault hook/,
    ],
  ])('reports %s', (_case, files, problem) => {
    const problems = findBuildProblems(write(files), production);
    expect(
      problems.some((text) => problem.test(text)),
      problems.join('\n'),
    ).toBe(true);
  });

  it("lets the browser tests' build carry the fault hook", () => {
    const files = changed((f) => {
      f.set(SCRIPT, `${f.get(SCRIPT) ?? ''};globalThis.${TEST_HOOK_MARKER}`);
      f.set(OWNER, `${f.get(OWNER) ?? ''};globalThis.${TEST_HOOK_MARKER}`);
    });
    expect(findBuildProblems(write(files), { allowTestHooks: true })).toStrictEqual([]);
  });

  it("knows libsodium's glue by a binding the installed package makes", () => {
    const main = createRequire(import.meta.url).resolve('libsodium-sumo');
    const script = readFileSync(join(dirname(main), '..', 'modules-sumo-esm', 'libsodium-sumo.mjs'), 'utf8');
    expect(script).toContain(SODIUM_GLUE_MARKER);
  });
});

describe('bundleSizes', () => {
  it('counts the bytes of every script, the stylesheet and the WebAssembly, raw and as Brotli stores them', () => {
    const script = `const text = "${'é'.repeat(2000)}";`;
    const folder = write(changed((f) => f.set(TODAY, script)));
    const sizes = bundleSizes(folder);
    expect(sizes.map((size) => size.file)).toStrictEqual(
      [STYLE, WINDOW_STYLE, SCRIPT, TODAY, PREVIEW, OWNER, SHARED, WASM].sort(),
    );
    const js = sizes.find((size) => size.file === TODAY);
    expect(js?.raw).toBe(Buffer.byteLength(script));
    expect(js?.brotli).toBeGreaterThan(0);
    expect(js?.brotli).toBeLessThan(100);
    const report = sizeReport(sizes);
    expect(report).toMatch(new RegExp(`^JS chunk ${js?.raw} B raw, ${js?.brotli} B Brotli \\(${TODAY}\\)$`, 'm'));
    expect(report).toMatch(new RegExp(`^JS entry \\d+ B raw, \\d+ B Brotli \\(${SCRIPT}\\)$`, 'm'));
  });
});
