// @ts-check
import { at, fail, ok } from './fixtures.mjs';
import { argsOf, eventListeners, postedMessages, releaseReply } from './mockShell.mjs';
import { assert, overflowingBoxes, seeAlert, waitForCalls } from './views.mjs';

// The screenshot preview window against the mocked bridge.

/**
 * @typedef {import('./harness.mjs').BrowserTest} BrowserTest
 * @typedef {import('./harness.mjs').Site} Site
 * @typedef {import('playwright-core').Page} Page
 */

const NBSP = '\u00a0';
const VIEWPORT = { width: 720, height: 560 };
const NOW = at(10, 0, 5);

/**
 * JPEG data URLs drawn by the browser itself, one colour each.
 * @param {Page} page
 * @param {string[]} colours
 * @returns {Promise<string[]>}
 */
function jpegs(page, colours) {
  return page.evaluate(
    (fills) =>
      fills.map((fill) => {
        const canvas = document.createElement('canvas');
        canvas.width = 160;
        canvas.height = 90;
        const context = canvas.getContext('2d');
        if (context !== null) {
          context.fillStyle = fill;
          context.fillRect(0, 0, 160, 90);
        }
        return canvas.toDataURL('image/jpeg', 0.8);
      }),
    colours,
  );
}

/**
 * Opens the preview with its answer held, then answers with a preview made of
 * `screens` browser-drawn JPEGs.
 * @param {Site} site
 * @param {{ screens?: number, coversFromMs?: number, capturedAtMs?: number, sendsAtMs?: number }} [change]
 * @param {Record<string, import('./mockShell.mjs').MockReply>} [more]
 */
async function openPreview(site, change = {}, more = {}) {
  const { page } = await site.open(
    '?view=preview',
    { replies: { preview_capture: 'hold', keep_preview: ok(null), discard_preview: ok(4), ...more } },
    { clock: NOW, viewport: VIEWPORT },
  );
  await waitForCalls(page, 'preview_capture', 1);
  const screens = await jpegs(page, ['#3fe0c5', '#a4350c', '#19663b'].slice(0, change.screens ?? 2));
  await releaseReply(page, 'preview_capture', {
    ok: true,
    value: {
      screenshotId: 'shot-1',
      capturedAtMs: change.capturedAtMs ?? at(10, 0),
      coversFromMs: change.coversFromMs ?? at(9, 50),
      sendsAtMs: change.sendsAtMs ?? at(10, 1, 10),
      screens,
    },
  });
  await page.getByRole('heading', { level: 1 }).waitFor();
  return page;
}

/** @param {Page} page @param {string | RegExp} name */
const button = (page, name) => page.getByRole('button', { name, exact: typeof name === 'string' });

/** @type {BrowserTest[]} */
export const previewTests = [
  {
    name: 'preview: two screens with the title, the covered span, the countdown and the decision buttons',
    async run({ production }) {
      const page = await openPreview(production);
      assert.equal(await page.getByRole('heading', { level: 1 }).textContent(), `Screenshot at 10:00${NBSP}AM`);
      await page.getByText(`2 screens · covers 9:50${NBSP}AM to 10:00${NBSP}AM`, { exact: true }).waitFor();
      const images = page.getByRole('img');
      assert.deepEqual(await images.evaluateAll((list) => list.map((image) => image.getAttribute('alt'))), [
        'Screen 1 preview',
        'Screen 2 preview',
      ]);
      await page.waitForFunction(() =>
        [...document.images].every((image) => image.complete && image.naturalWidth === 160),
      );
      await page.getByText('Sends in', { exact: true }).waitFor();
      const countdown = page.locator('.preview-send .plan-medium');
      await page.clock.pauseAt(at(10, 0, 15));
      assert.equal(await countdown.textContent(), '0:55');
      await page.clock.runFor(3000);
      assert.equal(await countdown.textContent(), '0:52');
      await page.getByText('Encrypted for your owner', { exact: true }).waitFor();
      await page
        .getByText(
          'Discard removes this screenshot and the 10 minutes it covers from your work time. Your owner sees that one was discarded, not what it showed.',
        )
        .waitFor();
      await button(page, 'Discard and Remove 10m').waitFor();
      assert.deepEqual(await eventListeners(page), [], 'the preview subscribes to nothing');
      assert.deepEqual(await overflowingBoxes(page, { left: 0, right: VIEWPORT.width, within: 'main' }), []);
    },
  },
  ...[
    ['shorter than 30 seconds', at(9, 59, 40), '1 screen', 1, 'the 1 minute it covers', 'Discard and Remove 1m'],
    ['of 90 seconds, rounded up', at(9, 58, 30), '1 screen', 1, 'the 2 minutes it covers', 'Discard and Remove 2m'],
  ].map(([label, coversFromMs, screens, count, text, discard]) => ({
    name: `preview: an interval ${label} offers "${discard}"`,
    /** @param {import('./harness.mjs').Sites} sites */
    async run({ production }) {
      const page = await openPreview(production, { coversFromMs: Number(coversFromMs), screens: Number(count) });
      await page.getByText(new RegExp(`^${screens} · covers`)).waitFor();
      await page.getByText(String(text), { exact: false }).waitFor();
      await button(page, String(discard)).waitFor();
    },
  })),
  {
    name: 'preview: Keep sends the screenshot id and stays busy while the back end closes the window',
    async run({ production }) {
      const page = await openPreview(production);
      await button(page, 'Keep').click();
      assert.deepEqual(await waitForCalls(page, 'keep_preview', 1), [{ screenshotId: 'shot-1' }]);
      await page.waitForFunction(() => [...document.querySelectorAll('button')].every((element) => element.disabled));
    },
  },
  {
    name: 'preview: a refused discard shows the message and both buttons work again',
    async run({ production }) {
      const page = await openPreview(production, {}, { discard_preview: fail('This screenshot was already sent.') });
      await button(page, 'Discard and Remove 10m').click();
      await seeAlert(page, 'This screenshot was already sent.');
      assert.deepEqual(await argsOf(page, 'discard_preview'), [{ screenshotId: 'shot-1' }]);
      assert.equal(await button(page, 'Keep').isDisabled(), false);
      assert.equal(await button(page, 'Discard and Remove 10m').isDisabled(), false);
    },
  },
  {
    name: 'preview: a discard whose answer is not a number shows the unexpected-response text',
    async run({ production }) {
      const page = await openPreview(production, {}, { discard_preview: ok(null) });
      await button(page, 'Discard and Remove 10m').click();
      await seeAlert(page, 'Vostrel Halyx sent an unexpected response. Restart the app.');
    },
  },
  {
    name: 'preview: after the send time the countdown stands at 0:00',
    async run({ production }) {
      const page = await openPreview(production, { sendsAtMs: at(10, 0, 7) });
      await page.clock.runFor(5000);
      await page.getByText('0:00', { exact: true }).waitFor();
      assert.equal(await page.locator('.preview-send .plan-medium').textContent(), '0:00');
    },
  },
  .../** @type {Array<[string, import('./mockShell.mjs').Envelope, string | null]>} */ ([
    ['a null answer leaves the page empty', ok(null), null],
    ['a failed read shows the message alone', fail('The preview is gone.'), 'The preview is gone.'],
    [
      'a screen that is not a JPEG data URL shows the unexpected-response text',
      ok({
        screenshotId: 's',
        capturedAtMs: 1,
        coversFromMs: 0,
        sendsAtMs: 2,
        screens: ['data:image/png;base64,AAAA'],
      }),
      'Vostrel Halyx sent an unexpected response. Restart the app.',
    ],
  ]).map(([label, reply, message]) => ({
    name: `preview: ${label}`,
    /** @param {import('./harness.mjs').Sites} sites */
    async run({ production }) {
      const { page } = await production.open(
        '?view=preview',
        { replies: { preview_capture: /** @type {import('./mockShell.mjs').Envelope} */ (reply) } },
        { viewport: VIEWPORT },
      );
      await waitForCalls(page, 'preview_capture', 1);
      if (message === null) {
        await page.waitForFunction(() => document.querySelector('main.preview:not([aria-busy])') !== null);
        assert.equal(await page.locator('main.preview *').count(), 0);
      } else {
        await seeAlert(page, String(message));
        assert.equal(await page.locator('main.preview *').count(), 1);
      }
      assert.equal(
        (await postedMessages(page)).filter((call) => call.cmd === 'preview_capture').length,
        1,
        'read once',
      );
    },
  })),
];
