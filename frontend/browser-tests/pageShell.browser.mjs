// @ts-check
import assert from 'node:assert/strict';
import { popoverReplies } from './fixtures.mjs';
import { postedMessages, releaseReply, viewMounts } from './mockShell.mjs';

/**
 * @typedef {import('./harness.mjs').BrowserTest} BrowserTest
 * @typedef {import('./harness.mjs').Sites} Sites
 * @typedef {import('./mockShell.mjs').Envelope} Envelope
 * @typedef {import('playwright-core').Page} Page
 * @typedef {'popover' | 'today' | 'preview' | 'owner'} View
 */

const VIEW_FAILED_TEXT =
  'Vostrel Halyx could not show this window. Try again, and if it keeps happening, restart the app.';

// Each view is given what it needs to show its first screen: the popover an
// enrolled status, the preview an empty answer.
const MATERIAL = {
  ...popoverReplies(),
  has_window_material: /** @type {Envelope} */ ({ ok: true, value: true }),
  preview_capture: /** @type {Envelope} */ ({ ok: true, value: null }),
};
const RECORDED = { record_view_failure: /** @type {Envelope} */ ({ ok: true, value: null }) };

/** @type {Record<View, string>} */
const VIEW_MARKS = {
  popover: '.status-panel',
  today: 'main.plan-main',
  preview: 'main.preview',
  owner: 'main.plan-main',
};

/**
 * @param {Page} page
 * @param {View} view
 */
async function seeView(page, view) {
  await page.locator(VIEW_MARKS[view]).waitFor();
}

/** @param {Page} page */
function hasMaterialClass(page) {
  return page.evaluate(() => document.body.classList.contains('has-material'));
}

/**
 * @param {Page} page
 * @param {string} cmd
 */
async function callsOf(page, cmd) {
  return (await postedMessages(page)).filter((message) => message.cmd === cmd).map((message) => message.args);
}

/**
 * @param {Page} page
 * @param {number} count
 */
async function waitForFailureReports(page, count) {
  await page.waitForFunction(
    (expected) =>
      /** @type {{ __HALYX_MOCK__: { calls: { cmd: string }[] } }} */ (
        /** @type {unknown} */ (window)
      ).__HALYX_MOCK__.calls.filter((message) => message.cmd === 'record_view_failure').length >= expected,
    count,
  );
}

/** @param {Page} page */
async function seeFailureBlock(page) {
  const block = page.locator('main.view-failed');
  await block.waitFor();
  assert.equal(await block.getByRole('alert').textContent(), VIEW_FAILED_TEXT);
  await block.getByRole('button', { name: 'Try Again', exact: true }).waitFor();
}

/** @param {Page} page */
async function tryAgain(page) {
  await page.getByRole('button', { name: 'Try Again', exact: true }).click();
}

/** @type {BrowserTest[]} */
const viewSelection = /** @type {[string, View][]} */ ([
  ['', 'popover'],
  ['?view=', 'popover'],
  ['?view=Owner', 'popover'],
  ['?view=today', 'today'],
  ['?view=preview', 'preview'],
  ['?view=owner', 'owner'],
]).map(([query, view]) => ({
  name: `"index.html${query}" shows the ${view} view`,
  async run({ production }) {
    const { page } = await production.open(query, { replies: MATERIAL });
    await seeView(page, view);
    const asked = await callsOf(page, 'has_window_material');
    if (view === 'popover') {
      assert.deepEqual(asked, [{}], 'the popover asks for the window material once');
      await page.waitForFunction(() => document.body.classList.contains('has-material'));
    } else {
      assert.deepEqual(asked, [], 'only the popover asks for the window material');
      assert.equal(await hasMaterialClass(page), false);
    }
  },
}));

/** @type {BrowserTest[]} */
const windowMaterial = [
  {
    name: 'the popover renders while the material answer is outstanding and takes the class when it arrives',
    async run({ production }) {
      const { page } = await production.open('', { replies: { ...MATERIAL, has_window_material: 'hold' } });
      await seeView(page, 'popover');
      assert.equal(await hasMaterialClass(page), false);
      await releaseReply(page, 'has_window_material', { ok: true, value: true });
      await page.waitForFunction(() => document.body.classList.contains('has-material'));
    },
  },
  .../** @type {[string, Envelope][]} */ ([
    ['false', { ok: true, value: false }],
    ['a failure', { ok: false, error: 'no backdrop' }],
    ['an answer that is not a bool', { ok: true, value: 'yes' }],
  ]).map(([label, envelope]) => ({
    name: `the popover's body is opaque after ${label}`,
    /** @param {Sites} sites */
    async run({ production }) {
      const { page } = await production.open('', { replies: { ...MATERIAL, has_window_material: 'hold' } });
      await seeView(page, 'popover');
      // Start from a transparent body so that the answer has to take the class away.
      await page.evaluate(() => document.body.classList.add('has-material'));
      await releaseReply(page, 'has_window_material', envelope);
      await page.waitForFunction(() => !document.body.classList.contains('has-material'));
    },
  })),
];

const EXPECTED_FACES = [
  'Archivo 400',
  'Archivo 500',
  'Archivo 600',
  'Funnel Display 600',
  'Funnel Display 700',
  'Funnel Sans 400',
  'Funnel Sans 500',
];

/** @type {BrowserTest[]} */
const pageAndAssets = [
  {
    name: "the seven font faces load from the page's own content under the policy",
    async run({ production }) {
      const { page } = await production.open('', { replies: MATERIAL });
      await seeView(page, 'popover');
      const faces = await page.evaluate(async () => {
        const all = [...document.fonts];
        await Promise.allSettled(all.map((face) => face.load()));
        return all.map((face) => `${face.family.replace(/"/g, '')} ${face.weight} ${face.status}`);
      });
      assert.deepEqual(
        faces.sort(),
        EXPECTED_FACES.map((face) => `${face} loaded`),
      );
    },
  },
  {
    name: 'a page without the root element stops before it renders or calls anything',
    async run({ production }) {
      const { page, pageErrors } = await production.open(
        '',
        { replies: MATERIAL },
        {
          allowPageErrors: true,
          async route(route) {
            const response = await route.fetch();
            const html = (await response.text()).replace('<div id="root"></div>', '');
            await route.fulfill({ response, body: html });
          },
        },
      );
      // The bundle is a module script, so it has run by the time the page has loaded.
      await page.waitForLoadState('load');
      assert.deepEqual(pageErrors, ['The agent window has no root element.']);
      assert.deepEqual(await postedMessages(page), []);
      assert.equal(await page.locator('main').count(), 0);
    },
  },
  {
    name: "the production bundle ignores the browser tests' fault switch",
    async run({ production }) {
      const { page } = await production.open('', { replies: { ...MATERIAL, ...RECORDED }, failingRenders: 1 });
      await seeView(page, 'popover');
      assert.equal(await page.locator('main.view-failed').count(), 0);
      assert.deepEqual(await callsOf(page, 'record_view_failure'), []);
    },
  },
];

/**
 * The view chunks a page fetched, by view, with the entry script checked
 * among its fetches; the chunks the views share are left out.
 * @param {string[]} scripts the paths of the scripts the page fetched
 */
function viewChunksOf(scripts) {
  assert.ok(
    scripts.some((path) => /^\/assets\/index-[^/]+\.js$/.test(path)),
    `the entry script is among ${scripts.join(', ')}`,
  );
  return scripts.flatMap((path) => {
    const chunk = /^\/assets\/(Today|Preview|Owner)View-[^/]+\.js$/.exec(path);
    return chunk?.[1] === undefined ? [] : [chunk[1].toLowerCase()];
  });
}

/**
 * The page's stylesheet carries the popover's rules and what every window
 * shares; the Today, preview and owner windows fetch their own with their
 * code, so the popover never holds a rule of theirs.
 * @type {BrowserTest[]}
 */
const styleLoading = /** @type {[string, View, boolean][]} */ ([
  ['', 'popover', false],
  ['?view=today', 'today', true],
  ['?view=preview', 'preview', false],
  ['?view=owner', 'owner', true],
]).map(([query, view, windowRules]) => ({
  name: `the ${view} view's page has ${view === 'popover' ? "the page's stylesheet alone" : "its own stylesheet after the page's"}`,
  /** @param {Sites} sites */
  async run({ production }) {
    const { page } = await production.open(query, { replies: MATERIAL });
    await seeView(page, view);
    const sheets = await page.evaluate(() =>
      [...document.styleSheets].map((sheet) => ({
        path: new URL(sheet.href ?? '', document.baseURI).pathname,
        windowRules: [...sheet.cssRules].some(
          (rule) => rule instanceof CSSStyleRule && rule.selectorText === '.plan-bar',
        ),
      })),
    );
    const paths = sheets.map((sheet) => sheet.path).join(', ');
    assert.equal(sheets.length, view === 'popover' ? 1 : 2, paths);
    assert.match(sheets[0]?.path ?? '', /^\/assets\/index-[^/]+\.css$/, paths);
    assert.equal(
      sheets.some((sheet) => sheet.windowRules),
      windowRules,
      `the Today and owner windows' rules on ${paths}`,
    );
  },
}));

/** @type {BrowserTest[]} */
const codeLoading = [
  .../** @type {[string, View, View[]][]} */ ([
    ['', 'popover', []],
    ['?view=today', 'today', ['today']],
    ['?view=preview', 'preview', ['preview']],
    ['?view=owner', 'owner', ['owner']],
  ]).map(([query, view, chunks]) => ({
    name: `the ${view} view's page fetches ${chunks.length === 0 ? 'no view chunk' : `the ${view} chunk alone`}`,
    /** @param {Sites} sites */
    async run({ production }) {
      /** @type {string[]} */
      const scripts = [];
      const { page } = await production.open(
        query,
        { replies: MATERIAL },
        {
          async routeScripts(route) {
            scripts.push(new URL(route.request().url()).pathname);
            await route.continue();
          },
        },
      );
      await seeView(page, view);
      assert.deepEqual(viewChunksOf(scripts), chunks);
    },
  })),
  .../** @type {[string, View][]} */ ([
    ['?view=today', 'today'],
    ['?view=preview', 'preview'],
    ['?view=owner', 'owner'],
  ]).map(([query, view]) => ({
    name: `the ${view} view's code failing to load shows the failure block and is reported as "${view}"`,
    /** @param {Sites} sites */
    async run({ production }) {
      const { page } = await production.open(
        query,
        { replies: { ...MATERIAL, ...RECORDED } },
        {
          async routeScripts(route) {
            if (/\/assets\/(Today|Preview|Owner)View-/.test(route.request().url())) {
              await route.abort('connectionfailed');
            } else {
              await route.continue();
            }
          },
        },
      );
      await seeFailureBlock(page);
      await waitForFailureReports(page, 1);
      assert.deepEqual(await callsOf(page, 'record_view_failure'), [{ view }]);
    },
  })),
];

/** @type {BrowserTest[]} */
const failureBoundary = [
  .../** @type {[string, View][]} */ ([
    ['', 'popover'],
    ['?view=Owner', 'popover'],
    ['?view=today', 'today'],
    ['?view=preview', 'preview'],
    ['?view=owner', 'owner'],
  ]).map(([query, view]) => ({
    name: `a failing view at "index.html${query}" is reported as "${view}" and comes back on Try Again`,
    /** @param {Sites} sites */
    async run({ faultInjecting }) {
      const { page } = await faultInjecting.open(query, { replies: { ...MATERIAL, ...RECORDED }, failingRenders: 1 });
      await seeFailureBlock(page);
      await waitForFailureReports(page, 1);
      assert.deepEqual(await callsOf(page, 'record_view_failure'), [{ view }]);
      assert.equal(await viewMounts(page), 0);

      await tryAgain(page);
      await seeView(page, view);
      assert.equal(await page.locator('main.view-failed').count(), 0);
      assert.equal(await viewMounts(page), 1, 'the view is mounted afresh');
      assert.equal((await callsOf(page, 'record_view_failure')).length, 1);
    },
  })),
  {
    name: 'a view that fails twice is reported twice',
    async run({ faultInjecting }) {
      const { page } = await faultInjecting.open('?view=today', {
        replies: { ...MATERIAL, ...RECORDED },
        failingRenders: 2,
      });
      await seeFailureBlock(page);
      await waitForFailureReports(page, 1);
      await tryAgain(page);
      await waitForFailureReports(page, 2);
      await seeFailureBlock(page);
      assert.deepEqual(await callsOf(page, 'record_view_failure'), [{ view: 'today' }, { view: 'today' }]);

      await tryAgain(page);
      await seeView(page, 'today');
      assert.equal(await viewMounts(page), 1);
    },
  },
  {
    name: 'a failed failure report changes nothing',
    async run({ faultInjecting }) {
      const { page } = await faultInjecting.open('?view=owner', {
        replies: { ...MATERIAL, record_view_failure: { ok: false, error: 'log unavailable' } },
        failingRenders: 1,
      });
      await seeFailureBlock(page);
      await waitForFailureReports(page, 1);
      await tryAgain(page);
      await seeView(page, 'owner');
    },
  },
];

/** @type {BrowserTest[]} */
export const pageShellTests = [
  ...viewSelection,
  ...windowMaterial,
  ...pageAndAssets,
  ...codeLoading,
  ...styleLoading,
  ...failureBoundary,
];
