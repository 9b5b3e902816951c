// @ts-check
import { at, fail, ok, todayReplies } from './fixtures.mjs';
import { argsOf, emitEvent, releaseReply, setReply } from './mockShell.mjs';
import { openToday } from './today.browser.mjs';
import { assert, seeAlert, waitForCalls } from './views.mjs';

// The Screenshots tab and the activity panel of the Today window.

/**
 * @typedef {import('./harness.mjs').BrowserTest} BrowserTest
 * @typedef {import('playwright-core').Page} Page
 */

const NBSP = '\u00a0';
const YESTERDAY_4PM = at(16, 0) - 86_400_000;

/** @param {Page} page @param {string} name */
const button = (page, name) => page.getByRole('button', { name, exact: true });

/** @param {Record<string, unknown>} [change] */
function shots(change = {}) {
  return {
    screenshots: [
      { id: 's3', takenAtMs: at(9, 50), coversFromMs: at(9, 40), removal: null, minutesRemoved: null },
      { id: 's2', takenAtMs: at(9, 40), coversFromMs: at(9, 30), removal: 'discarded', minutesRemoved: 10 },
      {
        id: 's1',
        takenAtMs: YESTERDAY_4PM,
        coversFromMs: YESTERDAY_4PM - 600_000,
        removal: null,
        minutesRemoved: null,
      },
    ],
    deletionsUsedToday: 1,
    dailyDeletions: 6,
    ...change,
  };
}

/**
 * @param {import('./harness.mjs').Site} site
 * @param {Record<string, unknown>} [list]
 * @param {Parameters<typeof openToday>[1]} [change]
 */
async function openShots(site, list = {}, change = {}) {
  const page = await openToday(site, change, {
    sent_screenshots: ok(shots(list)),
    delete_sent_screenshot: ok({ minutesRemoved: 10, deletionsLeftToday: 4 }),
  });
  await button(page, 'Screenshots').click();
  await page.getByRole('heading', { name: 'Screenshots sent' }).waitFor();
  return page;
}

/** @type {BrowserTest[]} */
export const screenshotTests = [
  {
    name: 'screenshots: today and yesterday in their tables, and a deletion with its confirmation',
    async run({ production }) {
      const page = await openShots(production);
      await page.getByText('2 today · every 10 min').waitFor();
      await page.getByText('1 of 6 deletions used today').waitFor();
      const today = page.getByRole('region', { name: 'Today' });
      assert.deepEqual(await today.locator('tbody tr').allInnerTexts(), [
        `9:50${NBSP}AM\t9:40${NBSP}AM to 9:50${NBSP}AM\tSent\tDELETE WITH ITS TIME`,
        `9:40${NBSP}AM\t9:30${NBSP}AM to 9:40${NBSP}AM\tDiscarded · 10m removed\tNothing to do`,
      ]);
      await page.getByRole('region', { name: 'Yesterday' }).getByText(`4:00${NBSP}PM`, { exact: true }).waitFor();

      await today.getByRole('button', { name: 'Delete With Its Time' }).click();
      const confirm = page.getByRole('dialog', { name: `Delete the 9:50${NBSP}AM screenshot?` });
      await confirm
        .getByText(`The screenshot is deleted for good, and 9:40${NBSP}AM to 9:50${NBSP}AM stops counting as work.`)
        .waitFor();
      await confirm.getByText('Your work time today goes from 1h to 50m.').waitFor();
      await confirm.getByText('You have 4 deletions left today.', { exact: false }).waitFor();
      await setReply(page, 'delete_sent_screenshot', 'hold');
      await confirm.getByRole('button', { name: 'Delete With Its Time' }).click();
      assert.equal(await confirm.getByRole('button', { name: 'Delete With Its Time' }).isDisabled(), true);
      await releaseReply(page, 'delete_sent_screenshot', ok({ minutesRemoved: 10, deletionsLeftToday: 4 }));
      await confirm.waitFor({ state: 'detached' });
      assert.deepEqual(await argsOf(page, 'delete_sent_screenshot'), [{ id: 's3' }]);
      await waitForCalls(page, 'sent_screenshots', 2);
      await waitForCalls(page, 'today_plan', 2);

      await page
        .getByRole('region', { name: 'Yesterday' })
        .getByRole('button', { name: 'Delete With Its Time' })
        .click();
      const yesterday = page.getByRole('dialog', { name: `Delete the 4:00${NBSP}PM screenshot?` });
      await yesterday.waitFor();
      assert.equal(await yesterday.getByText('Your work time today goes', { exact: false }).count(), 0);
      await setReply(page, 'delete_sent_screenshot', fail('That screenshot was already removed.'));
      await yesterday.getByRole('button', { name: 'Delete With Its Time' }).click();
      await seeAlert(page, 'That screenshot was already removed.');
      await yesterday.waitFor({ state: 'detached' });
      assert.equal((await argsOf(page, 'sent_screenshots')).length, 2, 'a failed deletion does not reload the list');
    },
  },
  {
    name: 'screenshots: the daily limit, one deletion left, and no deletion before the notice is accepted',
    async run({ production }) {
      const limit = await openShots(production, { deletionsUsedToday: 6 });
      await limit.getByRole('button', { name: 'Delete With Its Time' }).first().click();
      const dialog = limit.getByRole('dialog', { name: "You can't delete more today" });
      await dialog
        .getByText(
          "You already deleted 6 screenshots today, the most allowed. Screenshots from before yesterday, or from days already paid, can't be deleted either.",
        )
        .waitFor();
      await button(limit, 'OK').click();
      await dialog.waitFor({ state: 'detached' });

      const last = await openShots(production, { deletionsUsedToday: 5 });
      await last.getByRole('button', { name: 'Delete With Its Time' }).first().click();
      await last.getByText('You have 0 deletions left today.', { exact: false }).waitFor();

      const unaccepted = await openShots(production, {}, { plan: { noticeAccepted: false } });
      await unaccepted
        .getByRole('region', { name: 'Screenshots' })
        .getByText("Until you accept, your blocks stay on this computer and you can't delete sent screenshots.")
        .waitFor();
      assert.equal(await unaccepted.getByRole('button', { name: 'Delete With Its Time' }).count(), 0);
      assert.equal(await unaccepted.getByText('Nothing to do').count(), 3);
    },
  },
  {
    name: "screenshots: below 760 px the Covers column and the blocks' start column are hidden",
    async run({ production }) {
      const { page } = await production.open(
        '?view=today',
        { replies: todayReplies({}, { sent_screenshots: ok(shots()) }) },
        { clock: at(10, 0), viewport: { width: 600, height: 560 } },
      );
      await page.getByRole('heading', { name: 'Monday, December 14' }).waitFor();
      assert.equal(await page.locator('.block-start').first().isVisible(), false);
      const side = await page.getByRole('region', { name: 'Now' }).boundingBox();
      const plan = await page.getByRole('region', { name: 'Plan' }).boundingBox();
      assert.ok(
        side !== null && plan !== null && side.y > plan.y + plan.height - 1,
        'the side column stands below the plan',
      );
      await button(page, 'Screenshots').click();
      await page.getByRole('columnheader', { name: 'Taken' }).first().waitFor();
      assert.equal(await page.getByRole('columnheader', { name: 'Covers' }).first().isVisible(), false);
      assert.equal(await page.evaluate(() => document.documentElement.scrollWidth), 600);
    },
  },
  {
    name: 'screenshots: an empty list, and a failed read that leaves only the error',
    async run({ production }) {
      const empty = await openShots(production, { screenshots: [] });
      await empty.getByText('No screenshots sent today or yesterday').waitFor();
      assert.equal(await empty.locator('table').count(), 0);

      const page = await openToday(production, {}, { sent_screenshots: fail('local database error: disk I/O error') });
      await button(page, 'Screenshots').click();
      await seeAlert(page, 'local database error: disk I/O error');
      assert.equal(await page.getByRole('heading', { name: 'Screenshots sent' }).count(), 0);
    },
  },
  {
    name: 'activity: the day\'s events newest first, other days, reload on "status-changed" and Try Again',
    async run({ production }) {
      const page = await openToday(
        production,
        {},
        {
          activity_for_day: ok([
            { atMs: at(9, 55), code: 'idle_paused', idleMinutes: 12 },
            { atMs: at(9, 0), code: 'timer_started', idleMinutes: null },
          ]),
        },
      );
      const panel = page.getByRole('region', { name: 'Activity' });
      await panel.getByText('Paused after 12 minutes without activity').waitFor();
      assert.deepEqual(await panel.locator('li').allInnerTexts(), [
        `9:55${NBSP}AM\nPaused after 12 minutes without activity`,
        `9:00${NBSP}AM\nYou started the timer`,
      ]);
      assert.equal(await panel.locator('li.activity-stop').count(), 1);
      assert.deepEqual(await argsOf(page, 'activity_for_day'), [{ day: '2026-12-14' }]);
      const day = panel.getByRole('combobox', { name: 'Day' });
      assert.deepEqual((await day.locator('option').allTextContents()).slice(0, 3), [
        'Today',
        'Yesterday',
        'Sat, Dec 12',
      ]);

      await setReply(page, 'activity_for_day', ok([]));
      await emitEvent(page, 'status-changed');
      await panel.getByText('Nothing yet today.').waitFor();
      await panel.getByText('Starts, pauses and connection changes show up here.').waitFor();

      await setReply(page, 'activity_for_day', 'hold');
      const asked = (await argsOf(page, 'activity_for_day')).length;
      await day.selectOption('2026-12-12');
      await panel.getByRole('list', { name: 'Loading activity' }).waitFor();
      await waitForCalls(page, 'activity_for_day', asked + 1);
      await setReply(page, 'activity_for_day', ok([]));
      await day.selectOption('2026-12-11');
      await panel.getByText('Nothing recorded on Friday, December 11.').waitFor();
      await releaseReply(page, 'activity_for_day', ok([{ atMs: at(9, 0), code: 'online', idleMinutes: null }]));
      await panel.getByText('Nothing recorded on Friday, December 11.').waitFor();
      assert.equal(
        await panel.getByText('Connection is back').count(),
        0,
        'an answer for an earlier choice is dropped',
      );
      const before = (await argsOf(page, 'activity_for_day')).length;
      await emitEvent(page, 'status-changed');
      await waitForCalls(page, 'today_plan', 3);
      assert.equal((await argsOf(page, 'activity_for_day')).length, before, 'a past day is asked once');

      await setReply(page, 'activity_for_day', fail('Activity is kept for the last 7 days only.'));
      await day.selectOption('2026-12-10');
      await panel.getByText("Couldn't load this day's activity.").waitFor();
      assert.equal(await panel.getByText('Activity is kept for the last 7 days only.').count(), 0);
      await setReply(page, 'activity_for_day', ok([{ atMs: at(9, 0), code: 'uploaded', idleMinutes: null }]));
      await panel.getByRole('button', { name: 'Try Again' }).click();
      await panel.getByText('Everything uploaded').waitFor();
    },
  },
];
