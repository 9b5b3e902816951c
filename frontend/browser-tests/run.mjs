// @ts-check
import { accessSync, constants, mkdirSync, readdirSync, statSync } from 'node:fs';
import { delimiter, dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { build } from 'vite';
import { makeSite, Skip } from './harness.mjs';
import { auditTests } from './audit.browser.mjs';
import { connectionTests } from './connection.browser.mjs';
import { ownerTests } from './owner.browser.mjs';
import { pageShellTests } from './pageShell.browser.mjs';
import { popoverNoticeTests } from './popoverNotices.browser.mjs';
import { popoverTests } from './popover.browser.mjs';
import { previewTests } from './preview.browser.mjs';
import { screenshotTests } from './screenshots.browser.mjs';
import { sealedByAgentTests } from './sealedByAgent.browser.mjs';
import { startStaticServer } from './staticServer.mjs';
import { routineTests } from './routines.browser.mjs';
import { todayTests } from './today.browser.mjs';

// Browser tests of the built page. The production build (the folder the agent
// embeds) is tested as it is; the boundary tests need a view that fails on
// request, which only the "browser-tests" mode build can do, so that build goes to a
// folder of its own under test-results/.

const frontend = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const resultsDir = join(frontend, 'test-results');
const productionOut = resolve(frontend, process.env['HALYX_FRONTEND_OUT'] ?? 'dist');
const faultInjectingOut = join(resultsDir, 'browser-tests-build');

const BUILD_INPUTS = ['src', 'index.html', 'vite.config.ts', 'tooling', 'package.json', 'package-lock.json'];

/** @param {string} path @returns {number} */
function newestChange(path) {
  const stat = statSync(path);
  if (!stat.isDirectory()) {
    return stat.mtimeMs;
  }
  return readdirSync(path, { withFileTypes: true, recursive: true })
    .filter((entry) => entry.isFile())
    .reduce((newest, entry) => Math.max(newest, statSync(join(entry.parentPath, entry.name)).mtimeMs), stat.mtimeMs);
}

function productionBuildIsCurrent() {
  let built;
  try {
    built = statSync(join(productionOut, 'index.html')).mtimeMs;
  } catch {
    return false;
  }
  return BUILD_INPUTS.every((input) => newestChange(join(frontend, input)) <= built);
}

function findChromium() {
  const given = process.env['CHROMIUM_PATH'];
  if (given) {
    return given;
  }
  for (const folder of (process.env['PATH'] ?? '').split(delimiter)) {
    const candidate = join(folder, 'chromium');
    try {
      accessSync(candidate, constants.X_OK);
      return candidate;
    } catch {
      // Not in this folder.
    }
  }
  return '/usr/bin/chromium';
}

function chromiumArgs() {
  const args = [
    '--disable-gpu',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--no-first-run',
  ];
  // Chromium refuses to start its sandbox as root; CI runs as root.
  return process.getuid?.() === 0 ? ['--no-sandbox', ...args] : args;
}

async function main() {
  mkdirSync(resultsDir, { recursive: true });
  if (!productionBuildIsCurrent()) {
    console.log(`building ${productionOut}`);
    await build({ root: frontend, logLevel: 'warn' });
  }
  await build({ root: frontend, mode: 'browser-tests', logLevel: 'warn', build: { outDir: faultInjectingOut } });

  const servers = await Promise.all([startStaticServer(productionOut), startStaticServer(faultInjectingOut)]);
  const browser = await chromium.launch({ executablePath: findChromium(), args: chromiumArgs() });
  const [productionServer, faultInjectingServer] = servers;
  if (productionServer === undefined || faultInjectingServer === undefined) {
    throw new Error('a static server did not start');
  }
  const production = makeSite(browser, productionServer.origin);
  const faultInjecting = makeSite(browser, faultInjectingServer.origin);

  let passed = 0;
  let failed = 0;
  let skipped = 0;
  try {
    const only = process.env['HALYX_BROWSER_ONLY'];
    const tests = [
      ...pageShellTests,
      ...popoverTests,
      ...popoverNoticeTests,
      ...connectionTests,
      ...previewTests,
      ...todayTests,
      ...routineTests,
      ...screenshotTests,
      ...ownerTests,
      ...sealedByAgentTests,
      ...auditTests,
    ].filter((test) => only === undefined || test.name.includes(only));
    for (const test of tests) {
      /** @type {string[]} */
      let problems = [];
      /** @type {string | null} */
      let skip = null;
      try {
        await test.run({ production: production.site, faultInjecting: faultInjecting.site, resultsDir });
      } catch (error) {
        if (error instanceof Skip) {
          skip = error.message;
        } else {
          problems.push(error instanceof Error ? (error.stack ?? error.message) : String(error));
        }
      }
      problems = [...problems, ...(await production.closeAll()), ...(await faultInjecting.closeAll())];
      if (skip !== null && problems.length === 0) {
        skipped += 1;
        console.log(`skip ${test.name}\n     ${skip}`);
      } else if (problems.length === 0) {
        passed += 1;
        console.log(`ok   ${test.name}`);
      } else {
        failed += 1;
        console.log(`FAIL ${test.name}\n     ${problems.join('\n     ')}`);
      }
    }
  } finally {
    await browser.close();
    await Promise.all(servers.map((server) => server.close()));
  }
  console.log(`${passed} passed, ${failed} failed${skipped > 0 ? `, ${skipped} skipped` : ''}`);
  return failed === 0 ? 0 : 1;
}

main().then(
  (code) => {
    process.exitCode = code;
  },
  (error) => {
    console.error(error);
    console.log('0 passed, 1 failed');
    process.exitCode = 1;
  },
);
