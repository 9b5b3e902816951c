// @ts-check
import { join } from 'node:path';
import { at, fail, MONDAY_10AM, ok, popoverReplies, status } from './fixtures.mjs';
import { argsOf, emitEvent, setReply } from './mockShell.mjs';
import { assert, overflowingBoxes, POPOVER_COLUMN, rowTexts, rowTone, seeAlert, waitForCalls } from './views.mjs';

// Notices, rows and the window's height in the popover.

/**
 * @typedef {import('./harness.mjs').BrowserTest} BrowserTest
 * @typedef {import('./harness.mjs').Site} Site
 * @typedef {import('playwright-core').Page} Page
 */

const NBSP = '\u00a0';

/**
 * @param {Site} site
 * @param {Record<string, unknown>} [change]
 * @param {Record<string, import('./mockShell.mjs').MockReply>} [more]
 */
async function openPanel(site, change = {}, more = {}) {
  const { page } = await site.open('', { replies: popoverReplies({ status: change }, more) }, { clock: MONDAY_10AM });
  await page.locator('.status-panel').waitFor();
  return page;
}

/** @param {Page} page @param {string} name */
const button = (page, name) => page.getByRole('button', { name, exact: true });

/** @param {Page} page @param {string} title */
const notice = (page, title) =>
  page.locator('.notice', { has: page.getByRole('heading', { name: title, exact: true }) });

/** @type {BrowserTest[]} */
const autoStop = [
  .../** @type {Array<[{ reason: string; atMs: number; idleMinutes: number | null }, string, string]>} */ ([
    [
      { reason: 'idle', atMs: at(9, 5), idleMinutes: 10 },
      `Timer paused at 9:05${NBSP}AM`,
      `No activity for 10 minutes. Time after 9:05${NBSP}AM is not counted.`,
    ],
    [
      { reason: 'idle', atMs: at(9, 5), idleMinutes: 1 },
      `Timer paused at 9:05${NBSP}AM`,
      `No activity for 1 minute. Time after 9:05${NBSP}AM is not counted.`,
    ],
    [
      { reason: 'sleep', atMs: at(9, 5), idleMinutes: null },
      `Timer paused at 9:05${NBSP}AM`,
      'Your computer went to sleep. Time while it slept is not counted.',
    ],
    [
      { reason: 'closed', atMs: at(9, 5), idleMinutes: null },
      `Timer stopped at 9:05${NBSP}AM`,
      `Vostrel Halyx closed while the timer was running. Time after 9:05${NBSP}AM is not counted.`,
    ],
  ]).map(([stop, title, body]) => ({
    name: `popover: the auto-stop notice "${title}" for ${/** @type {{ reason: string }} */ (stop).reason}, without the Today window's nudge`,
    /** @param {import('./harness.mjs').Sites} sites */
    async run({ production }) {
      const page = await openPanel(production, { autoStop: stop });
      const shown = page.getByRole('status').filter({ hasText: /** @type {string} */ (title) });
      assert.equal(await shown.locator('p.callout').textContent(), body);
    },
  })),
  {
    name: 'popover: Dismiss clears the auto-stop, and a failed one says "Something went wrong. Try again."',
    async run({ production }) {
      const page = await openPanel(
        production,
        { autoStop: { reason: 'sleep', atMs: at(9, 5), idleMinutes: null } },
        {
          dismiss_auto_stop: fail('a text the notice does not show'),
        },
      );
      await button(page, 'Dismiss').click();
      await seeAlert(page, 'Something went wrong. Try again.');
      await setReply(page, 'dismiss_auto_stop', ok(null));
      await setReply(page, 'agent_status', ok(status()));
      await button(page, 'Dismiss').click();
      await page.getByRole('status').waitFor({ state: 'detached' });
    },
  },
];

/** @type {BrowserTest[]} */
const nameNotices = [
  {
    name: 'popover: the name notice speaks of "your organization" without a name, and Got It refreshes after a failure too',
    async run({ production }) {
      const page = await openPanel(
        production,
        { nameNotice: true, organizationName: null },
        { dismiss_name_notice: fail('Not now') },
      );
      const shown = notice(page, 'Quenmarlo is now Vostrel Halyx');
      await shown
        .getByText(
          'Same app, new name and icon. Your time, your connection to your organization and your permissions did not change. There is nothing to do.',
        )
        .waitFor();
      await shown.getByRole('button', { name: 'Got It' }).click();
      await seeAlert(page, 'Not now');
      await waitForCalls(page, 'agent_status', 2);
    },
  },
  {
    name: 'popover: the rename notices call their commands; "needs_password" hides while the timer runs',
    async run({ production }) {
      const page = await openPanel(
        production,
        { rename: 'needs_password' },
        {
          rename_with_password: ok(null),
          rename_not_now: fail('Could not save that'),
        },
      );
      const shown = notice(page, 'One step to finish the new name');
      await shown.getByRole('button', { name: 'Rename' }).click();
      await shown.getByRole('button', { name: 'Not Now' }).click();
      await seeAlert(page, 'Could not save that');
      assert.equal((await argsOf(page, 'rename_with_password')).length, 1);

      await setReply(
        page,
        'agent_status',
        ok(status({ rename: 'needs_password', running: true, startedAtMs: at(9, 0) })),
      );
      await emitEvent(page, 'status-changed');
      await shown.waitFor({ state: 'detached' });

      await setReply(page, 'agent_status', ok(status({ rename: 'old_copy' })));
      await setReply(page, 'move_old_copy_to_trash', ok(null));
      await emitEvent(page, 'status-changed');
      await notice(page, 'The old Quenmarlo is still installed').getByRole('button', { name: 'Move to Trash' }).click();
      await waitForCalls(page, 'move_old_copy_to_trash', 1);

      await setReply(page, 'agent_status', ok(status({ rename: 'old_copy_stuck' })));
      await setReply(page, 'show_old_copy', ok(null));
      await emitEvent(page, 'status-changed');
      await notice(page, 'Quenmarlo could not be moved').getByRole('button', { name: 'Show in Finder' }).click();
      await waitForCalls(page, 'show_old_copy', 1);
    },
  },
];

/** @type {BrowserTest[]} */
const captureAndUpdates = [
  ...[
    ['no_permission', 'Screen recording is off', 'Needs permission', 'tone-warning'],
    ['wayland_unsupported', 'Screenshots are not available', 'Not available on Wayland', 'tone-warning'],
    ['key_changed', 'The organization key changed', 'Stopped, key changed', 'tone-danger'],
  ].map(([captureState, title, row, tone]) => ({
    name: `popover: capture state "${captureState}" shows "${title}" and the row "${row}"`,
    /** @param {import('./harness.mjs').Sites} sites */
    async run({ production }) {
      const page = await openPanel(
        production,
        { captureState },
        { open_screen_recording_settings: fail('Settings did not open') },
      );
      await notice(page, /** @type {string} */ (title)).waitFor();
      assert.equal(Object.fromEntries(await rowTexts(page))['Screenshots'], row);
      assert.equal(await rowTone(page, 'Screenshots'), tone);
      if (captureState === 'no_permission') {
        await button(page, 'Open Privacy Settings').click();
        await seeAlert(page, 'Settings did not open');
        await waitForCalls(page, 'agent_status', 2);
      }
    },
  })),
  ...[
    ['every_5_min', 'On, every 5 min'],
    ['random_15_min', 'On, once every 15 min'],
    ['time_only', 'On, off'],
    ['hourly', 'On, '],
    [null, 'On, '],
  ].map(([captureTemplate, row]) => ({
    name: `popover: the capture template ${captureTemplate} reads "${row}"`,
    /** @param {import('./harness.mjs').Sites} sites */
    async run({ production }) {
      const page = await openPanel(production, { captureTemplate });
      assert.equal(Object.fromEntries(await rowTexts(page))['Screenshots'], row);
    },
  })),
  {
    name: 'popover: app usage, the update row and the reinstall notice',
    async run({ production }) {
      const page = await openPanel(production, { appUsage: 'unavailable', update: 'waits_for_note' });
      const rows = Object.fromEntries(await rowTexts(page));
      assert.equal(rows['App usage'], 'Not available on this system');
      assert.equal(rows['Update ready'], 'After you clear the note');
      await setReply(page, 'agent_status', ok(status({ update: 'reinstall' })));
      await emitEvent(page, 'status-changed');
      await notice(page, 'Update available')
        .getByText(
          'Vostrel Halyx cannot replace itself where it is installed. Download the latest version from your invitation page and install it.',
        )
        .waitFor();
      assert.equal(Object.fromEntries(await rowTexts(page))['Update ready'], undefined);
    },
  },
  {
    name: 'popover: a revoked device shows the panel with a disabled start, no break buttons, its notice and the enrollment form',
    async run({ production }) {
      const page = await openPanel(production, {
        deviceRevoked: true,
        running: true,
        startedAtMs: at(9, 0),
        todaySeconds: 7200,
      });
      assert.equal(await button(page, 'Pause Timer').isDisabled(), true);
      assert.equal(await button(page, 'Meal Break').count(), 0);
      await notice(page, 'This device was removed')
        .getByText('The organization owner revoked this device. Ask for a new invitation link to enroll again.')
        .waitFor();
      await page.getByRole('heading', { name: 'Connect this computer' }).waitFor();
      assert.equal(await button(page, 'Sign in to manage your team').count(), 0);
      const today = page.getByText(/^Today \S+ · since/);
      assert.equal(await today.textContent(), 'Today 2h · since Mon, Dec 14');
      await page.clock.runFor(120_000);
      assert.equal(await today.textContent(), 'Today 2h · since Mon, Dec 14', 'a revoked computer does not count on');
      // The panel's capture notice is the revocation alone.
      assert.equal(await page.locator('.notice').count(), 1);
      assert.deepEqual(await overflowingBoxes(page, POPOVER_COLUMN), []);
    },
  },
  ...['keychain_unavailable', 'client_unavailable'].map((stateProblem) => ({
    name: `popover: "${stateProblem}" adds "Uploads are paused" with Try Again to the panel`,
    /** @param {import('./harness.mjs').Sites} sites */
    async run({ production }) {
      const page = await openPanel(
        production,
        { stateProblem },
        { retry_local_state: fail('The keychain is still locked') },
      );
      const shown = notice(page, 'Uploads are paused');
      await shown.waitFor();
      await button(page, 'Start Timer').waitFor();
      await shown.getByRole('button', { name: 'Try Again' }).click();
      await seeAlert(page, 'The keychain is still locked');
      await waitForCalls(page, 'agent_status', 2);
    },
  })),
];

/** @type {BrowserTest[]} */
const rows = [
  {
    name: 'popover: rejected entries open to their times, notes and reasons',
    async run({ production }) {
      const page = await openPanel(production, {
        rejected: [
          { startedAtMs: at(8, 0), endedAtMs: at(8, 30), reason: 'overlap', note: 'Standup' },
          { startedAtMs: at(9, 0), endedAtMs: at(9, 0, 40), reason: 'in_future', note: null },
        ],
      });
      const summary = page.locator('.rejected > summary');
      assert.equal(await summary.textContent(), '2 entries were rejectedDetails');
      await summary.click();
      const items = await page
        .locator('.rejected-list li')
        .evaluateAll((list) => list.map((item) => [...item.querySelectorAll('p')].map((p) => p.textContent)));
      assert.deepEqual(items, [
        [
          `8:00${NBSP}AM to 8:30${NBSP}AM · Standup`,
          'It overlaps time already recorded for you, maybe from another computer.',
        ],
        [`9:00${NBSP}AM · 0 min`, "It starts in the future. Check this computer's clock."],
      ]);
      await page.getByText('Rejected time does not count. The organization owner can see these entries.').waitFor();
    },
  },
  {
    name: 'popover: one rejected entry reads "1 entry was rejected"',
    async run({ production }) {
      const page = await openPanel(production, {
        rejected: [{ startedAtMs: at(8, 0), endedAtMs: at(8, 30), reason: 'other', note: null }],
      });
      assert.equal(await page.locator('.rejected > summary').textContent(), '1 entry was rejectedDetails');
    },
  },
  {
    name: 'popover: Open at Login takes the answer, changes only after the back end agreed',
    async run({ production }) {
      const page = await openPanel(
        production,
        {},
        { launch_at_login: ok(true), set_launch_at_login: fail('The autostart folder is not writable') },
      );
      const toggle = page.getByRole('switch', { name: 'Open at Login' });
      await page.waitForFunction(
        () => document.querySelector('[role=switch]')?.getAttribute('aria-checked') === 'true',
      );
      await toggle.click();
      await seeAlert(page, 'The autostart folder is not writable');
      assert.equal(await toggle.getAttribute('aria-checked'), 'true');
      await setReply(page, 'set_launch_at_login', ok(null));
      await toggle.click();
      await page.waitForFunction(
        () => document.querySelector('[role=switch]')?.getAttribute('aria-checked') === 'false',
      );
      assert.deepEqual(await argsOf(page, 'set_launch_at_login'), [{ enabled: false }, { enabled: false }]);
    },
  },
  {
    name: 'popover: the switch is off when launch_at_login fails',
    async run({ production }) {
      const page = await openPanel(production, {}, { launch_at_login: fail('no') });
      await waitForCalls(page, 'launch_at_login', 1);
      assert.equal(await page.getByRole('switch', { name: 'Open at Login' }).getAttribute('aria-checked'), 'false');
    },
  },
];

/** @type {BrowserTest[]} */
const windowHeight = [
  {
    name: "popover: the height waits for the page's faces, so the window is fitted once, at the height it keeps",
    async run({ production }) {
      /** @type {() => void} */
      let release = () => {};
      const facesHeld = new Promise((resolve) => {
        release = () => resolve(undefined);
      });
      const { page } = await production.open(
        '',
        { replies: popoverReplies() },
        {
          async beforeLoad(page) {
            await page.route('**/*.woff2', async (route) => {
              await facesHeld;
              await route.continue();
            });
          },
          // The page's load event waits for the faces too.
          waitUntil: 'domcontentloaded',
        },
      );
      await page.locator('.status-panel').waitFor();
      await page.waitForTimeout(150);
      assert.deepEqual(await argsOf(page, 'fit_window_height'), [], 'no height is sent while the faces load');

      release();
      await page.evaluate(() => document.fonts.ready);
      const sent = await waitForCalls(page, 'fit_window_height', 1);
      const height = await page
        .locator('main .window-content')
        .evaluate((element) => Math.ceil(element.getBoundingClientRect().height));
      assert.deepEqual(
        sent.map((args) => args['height']),
        [height],
      );
    },
  },
  {
    name: 'popover: the window is fitted to the content, and sent again after a failed fit',
    async run({ production }) {
      const { page } = await production.open('', {
        replies: popoverReplies({}, { agent_status: 'hold', fit_window_height: fail('no window') }),
      });
      await page.locator('main .window-content[aria-busy="true"]').waitFor();
      assert.deepEqual(await argsOf(page, 'fit_window_height'), [], 'an empty busy frame sends nothing');
      await setReply(page, 'agent_status', ok(status()));
      await emitEvent(page, 'status-changed');
      await page.locator('.status-panel').waitFor();
      const height = await page
        .locator('main .window-content')
        .evaluate((element) => Math.ceil(element.getBoundingClientRect().height));
      const sent = await waitForCalls(page, 'fit_window_height', 1);
      assert.equal(sent.at(-1)?.['height'], height);
      assert.ok(height > 480, `the panel is taller than the window: ${height}`);

      await setReply(page, 'fit_window_height', ok(null));
      const before = sent.length;
      await page.locator('#note').evaluate((element) => element.setAttribute('data-x', '1'));
      const again = await waitForCalls(page, 'fit_window_height', before + 1);
      assert.equal(again.at(-1)?.['height'], height, 'after a failure the same height is sent again');
      const settled = again.length;
      await page.locator('#note').evaluate((element) => element.setAttribute('data-x', '2'));
      await page.waitForTimeout(100);
      assert.equal((await argsOf(page, 'fit_window_height')).length, settled, 'an accepted height is not sent twice');
    },
  },
];

/** @type {BrowserTest[]} */
const picture = [
  {
    name: "popover: the saved picture shows the panel in the window's 340 px with the dark start button on the light page",
    async run({ production, resultsDir }) {
      // On the real clock: the picture is taken as the page would paint it.
      const { page } = await production.open('', { replies: popoverReplies() });
      await page.locator('.status-panel').waitFor();
      await page.evaluate(() => document.fonts.ready.then(() => undefined));
      const path = join(resultsDir, 'popover.png');
      const shot = await page.screenshot({ path });
      // The picture is read back in the page itself: its size and two of its pixels.
      const start = await page.getByRole('button', { name: 'Start Timer' }).boundingBox();
      assert.ok(start !== null && start.y + start.height <= 480, 'the start button is inside the first screen');
      const sample = await page.evaluate(
        async ([data, x, y]) => {
          const image = new Image();
          image.src = `data:image/png;base64,${data}`;
          await image.decode();
          const canvas = document.createElement('canvas');
          canvas.width = image.width;
          canvas.height = image.height;
          const context = canvas.getContext('2d');
          context?.drawImage(image, 0, 0);
          const pixel = (/** @type {number} */ px, /** @type {number} */ py) =>
            [...(context?.getImageData(px, py, 1, 1).data ?? [])].slice(0, 3);
          return { width: image.width, height: image.height, button: pixel(Number(x), Number(y)), page: pixel(4, 4) };
        },
        /** @type {const} */ ([shot.toString('base64'), Math.round(start.x + 6), Math.round(start.y + 6)]),
      );
      assert.deepEqual([sample.width, sample.height], [340, 480]);
      assert.deepEqual(sample.page, [0xf2, 0xf0, 0xea], 'the page is the light bg colour');
      assert.deepEqual(sample.button, [0x0b, 0x0b, 0x0b], 'the start button is filled with the text colour');
      await page.getByRole('heading', { name: 'Acme' }).waitFor();
    },
  },
];

/** @type {BrowserTest[]} */
export const popoverNoticeTests = [
  ...autoStop,
  ...nameNotices,
  ...captureAndUpdates,
  ...rows,
  ...windowHeight,
  ...picture,
];
