// @ts-check
import { at, fail, MONDAY_10AM, ok, plan, popoverReplies, status, totals, block } from './fixtures.mjs';
import { argsOf, emitEvent, setReply } from './mockShell.mjs';
import { assert, overflowingBoxes, POPOVER_COLUMN, rowTexts, rowTone, seeAlert, waitForCalls } from './views.mjs';

// The member's control panel in the popover, against the mocked bridge.

/**
 * @typedef {import('./harness.mjs').BrowserTest} BrowserTest
 * @typedef {import('./harness.mjs').Site} Site
 * @typedef {import('playwright-core').Page} Page
 * @typedef {Parameters<typeof popoverReplies>[0]} Change
 */

const NBSP = '\u00a0';

/**
 * @param {Site} site
 * @param {Change} [change]
 * @param {Record<string, import('./mockShell.mjs').MockReply>} [more]
 * @param {number} [clock]
 */
async function openPanel(site, change = {}, more = {}, clock = MONDAY_10AM) {
  const { page } = await site.open('', { replies: popoverReplies(change, more) }, { clock });
  const name = /** @type {string | undefined} */ (change.status?.['organizationName']) ?? 'Acme';
  await page.getByRole('heading', { level: 1, name, exact: true }).waitFor();
  return page;
}

/** @param {Page} page @param {string} name */
const button = (page, name) => page.getByRole('button', { name, exact: true });

/** @param {Page} page */
async function noOverflow(page) {
  assert.deepEqual(await overflowingBoxes(page, POPOVER_COLUMN), []);
}

/** @type {BrowserTest[]} */
const panel = [
  {
    name: 'popover: a paused, healthy computer shows its header, totals, plan, rows and footer',
    async run({ production }) {
      const page = await openPanel(production, { status: { lastCaptureAtMs: at(9, 50) } });
      assert.equal(await page.locator('.panel-header .subheadline').textContent(), 'Dana Reyes · time.acme.example');
      const totalsBlock = page.getByRole('region', { name: 'This week' });
      assert.equal(await totalsBlock.locator('.large-title').textContent(), '10h');
      assert.equal(await totalsBlock.getByRole('radio', { name: 'Week' }).getAttribute('aria-checked'), 'true');
      await totalsBlock.getByText('Paused', { exact: true }).waitFor();
      await totalsBlock.getByText('Today 1h · since Mon, Dec 14', { exact: true }).waitFor();
      await totalsBlock.getByText(`All your computers · updated 9:45${NBSP}AM`, { exact: true }).waitFor();
      await page.getByText(`Morning · until 11:00${NBSP}AM`, { exact: true }).waitFor();
      await button(page, 'Start Timer').waitFor();
      assert.deepEqual(await rowTexts(page), [
        ['Screenshots', 'On, every 10 min'],
        ['Last screenshot', `9:50${NBSP}AM, encrypted`],
        ['App usage', 'On'],
        ['Sync', 'Up to date'],
        ['Open at Login', ''],
      ]);
      assert.equal(await page.locator('.plan-strip .row').textContent(), `NextLunch at 12:00${NBSP}PM`);
      await page.getByText('Version 0.6.8', { exact: true }).waitFor();
      await noOverflow(page);
    },
  },
  {
    name: 'popover: Start Timer starts and refreshes; Pause Timer pauses; a failure shows under the note',
    async run({ production }) {
      const page = await openPanel(production);
      await waitForCalls(page, 'agent_status', 1);
      await button(page, 'Start Timer').click();
      assert.deepEqual(await waitForCalls(page, 'start_timer', 1), [{}]);
      await waitForCalls(page, 'agent_status', 2);

      await setReply(page, 'agent_status', ok(status({ running: true, startedAtMs: at(9, 30) })));
      await emitEvent(page, 'status-changed');
      await button(page, 'Pause Timer').waitFor();
      await setReply(page, 'pause_timer', fail('The timer is not running'));
      await button(page, 'Pause Timer').click();
      await seeAlert(page, 'The timer is not running');
      assert.equal((await argsOf(page, 'agent_status')).length, 3, 'a failed action does not refresh');
    },
  },
  {
    name: 'popover: a running timer counts today on every second and shows a long note read-only without overflow',
    async run({ production }) {
      const note = 'Reconciling the quarterly supplier invoices against purchase orders, '.repeat(7).slice(0, 500);
      const page = await openPanel(production, {
        status: { running: true, startedAtMs: at(9, 0), todaySeconds: 3570, note },
      });
      await page.getByText(`Running since 9:00${NBSP}AM`).first().waitFor();
      assert.equal(await page.locator('.note-text').textContent(), note);
      assert.equal(await page.getByRole('textbox', { name: 'Note' }).count(), 0);
      const today = page.getByText(/^Today \S+ · since/);
      assert.equal(await today.textContent(), 'Today 59m · since Mon, Dec 14');
      await page.clock.runFor(40_000);
      assert.equal(await today.textContent(), 'Today 1h · since Mon, Dec 14');
      await noOverflow(page);
    },
  },
  {
    name: 'popover: a running timer without a note reads "No note"',
    async run({ production }) {
      const page = await openPanel(production, { status: { running: true, startedAtMs: at(9, 0) } });
      await page.locator('.note-text.note-empty', { hasText: 'No note' }).waitFor();
    },
  },
  {
    name: 'popover: the note keeps what is typed and sends the whole text on every change',
    async run({ production }) {
      const page = await openPanel(production, { status: { note: 'Draft' } });
      const field = page.getByRole('textbox', { name: 'Note' });
      assert.equal(await field.inputValue(), 'Draft');
      assert.equal(await field.getAttribute('placeholder'), 'What are you working on?');
      assert.equal(await field.getAttribute('maxlength'), '500');
      await field.press('End');
      await field.pressSequentially('s!');
      const sent = await waitForCalls(page, 'set_note_draft', 2);
      assert.deepEqual(sent, [{ note: 'Drafts' }, { note: 'Drafts!' }]);
      await setReply(page, 'agent_status', ok(status({ note: 'Something else' })));
      await emitEvent(page, 'status-changed');
      await waitForCalls(page, 'agent_status', 4);
      assert.equal(await field.inputValue(), 'Drafts!', 'a later status does not overwrite the typing');
    },
  },
  {
    name: 'popover: a 20-character organization and a 60-character member name stay inside 340 px',
    async run({ production }) {
      const organizationName = 'Nordwind Logistik AG';
      const memberName = 'Maximiliane Alexandra Konstantinopoulou-Wittelsbacher Junior';
      assert.equal(organizationName.length, 20);
      assert.equal(memberName.length, 60);
      const page = await openPanel(production, {
        status: {
          organizationName,
          memberName,
          serverHost: 'zeiterfassung.nordwind-logistik.example',
          rejected: [{ startedAtMs: at(8, 0), endedAtMs: at(8, 30), reason: 'overlap', note: memberName }],
        },
      });
      await page.locator('.rejected > summary').click();
      await noOverflow(page);
      const header = await page.locator('.panel-header').boundingBox();
      assert.ok(header !== null && header.width <= 300.5, `the header is ${header?.width} px wide`);
    },
  },
  {
    name: 'popover: Open Today sends choice null, the break buttons their choice, and Quit quits',
    async run({ production }) {
      const page = await openPanel(production);
      await button(page, 'Open Today').click();
      await button(page, 'Meal Break').click();
      await button(page, 'Personal Time').click();
      assert.deepEqual(await waitForCalls(page, 'open_today', 3), [
        { choice: null },
        { choice: 'meal' },
        { choice: 'personal' },
      ]);
      await button(page, 'Quit Vostrel Halyx').click();
      assert.deepEqual(await waitForCalls(page, 'quit_app', 1), [{}]);
    },
  },
  {
    name: 'popover: the status error alone when the status cannot be read, and the next "status-changed" tries again',
    async run({ production }) {
      const { page } = await production.open('', {
        replies: popoverReplies({}, { agent_status: fail('local database error: disk I/O error') }),
      });
      await seeAlert(page, 'local database error: disk I/O error');
      assert.equal(await page.locator('main .window-content > *').count(), 1);
      await setReply(page, 'agent_status', ok(status()));
      await emitEvent(page, 'status-changed');
      await page.getByRole('heading', { level: 1, name: 'Acme' }).waitFor();
    },
  },
];

/** @type {BrowserTest[]} */
const totalsAndSync = [
  .../** @type {Array<[string, Record<string, unknown>, string, string]>} */ ([
    [
      'offline',
      { connection: 'offline', pending: { entries: 2, screenshots: 1 } },
      'Offline · 3 waiting to upload',
      'tone-warning',
    ],
    ['server unavailable', { connection: 'server_unavailable' }, 'Server unavailable', 'tone-warning'],
    ['uploading', { pending: { entries: 1, screenshots: 1 } }, 'Uploading · 2 left', 'tone-plain'],
    ['paused by a state problem', { stateProblem: 'client_unavailable' }, 'Paused', 'tone-warning'],
  ]).map(([label, change, text, tone]) => ({
    name: `popover: the sync row when ${label} reads "${text}"`,
    /** @param {import('./harness.mjs').Sites} sites */
    async run({ production }) {
      const page = await openPanel(production, { status: /** @type {Record<string, unknown>} */ (change) });
      const rows = Object.fromEntries(await rowTexts(page));
      assert.equal(rows['Sync'], text);
      assert.equal(await rowTone(page, 'Sync'), tone);
    },
  })),
  .../** @type {Array<[Record<string, unknown>, string, boolean]>} */ ([
    [{ source: 'this_computer' }, 'This computer only · no server total yet', true],
    [{ asOfMs: null }, 'This computer only · no server total yet', true],
    [{ source: 'uploading' }, 'Uploading · the total updates when done', true],
    [{ source: 'offline' }, `Offline · shows 9:45${NBSP}AM, plus this computer since then`, true],
    [{ source: 'server_unavailable' }, `Server unavailable · shows 9:45${NBSP}AM, plus this computer since then`, true],
  ]).map(([change, text, signed]) => ({
    name: `popover: the totals source line "${text}"`,
    /** @param {import('./harness.mjs').Sites} sites */
    async run({ production }) {
      const page = await openPanel(production, { totals: /** @type {Record<string, unknown>} */ (change) });
      const line = page.locator('.source-line');
      assert.equal(await line.textContent(), text);
      assert.equal((await line.locator('svg').count()) > 0, signed);
    },
  })),
  {
    name: 'popover: totals unavailable show today and "Total not available right now"',
    async run({ production }) {
      const page = await openPanel(production, {}, { agent_totals: fail('offline') });
      const block = page.getByRole('region', { name: 'Today' });
      assert.equal(await block.locator('.large-title').textContent(), '1h');
      await block.getByText('Total not available right now', { exact: true }).waitFor();
      assert.equal(await page.getByRole('radiogroup', { name: 'Total for' }).count(), 0);
    },
  },
  {
    name: 'popover: Month asks for the month total; the label becomes the month name',
    async run({ production }) {
      const page = await openPanel(production);
      await page.getByRole('radio', { name: 'Month' }).click();
      assert.deepEqual(await waitForCalls(page, 'set_totals_period', 1), [{ period: 'month' }]);
      await setReply(page, 'agent_totals', ok(totals({ period: 'month', seconds: 180_000 })));
      await emitEvent(page, 'status-changed');
      const block = page.getByRole('region', { name: 'December' });
      await block.getByText('Today 1h · since Tue, Dec 1', { exact: true }).waitFor();
      assert.equal(await block.locator('.large-title').textContent(), '50h');
    },
  },
  {
    name: 'popover: while entries upload a lower new total keeps the shown one, until nothing is pending',
    async run({ production }) {
      const pending = { pending: { entries: 1, screenshots: 0 } };
      const page = await openPanel(production, { status: pending, totals: { seconds: 36_000 } });
      const figure = page.getByRole('region', { name: 'This week' }).locator('.large-title');
      assert.equal(await figure.textContent(), '10h');
      await setReply(page, 'agent_totals', ok(totals({ seconds: 30_000 })));
      await emitEvent(page, 'status-changed');
      await waitForCalls(page, 'agent_totals', 2);
      await page.clock.runFor(1000);
      assert.equal(await figure.textContent(), '10h');
      await setReply(page, 'agent_status', ok(status()));
      await emitEvent(page, 'status-changed');
      await page.waitForFunction(() => document.querySelector('.totals .large-title')?.textContent === '8h 20m');
    },
  },
  {
    name: 'popover: the work minimum line with a daily minimum and the week period',
    async run({ production }) {
      const page = await openPanel(production, { plan: { minimum: { mode: 'day', minutes: 480, workDays: 31 } } });
      await page.getByText('Today 1h of 8h · Week 10h of 40h', { exact: true }).waitFor();
    },
  },
];

/** @type {BrowserTest[]} */
const plans = [
  {
    name: 'popover: an open break shows its countdown, the way back and no break or start buttons',
    async run({ production }) {
      const openBreak = { kind: 'meal', startedAtMs: at(9, 30), endsAtMs: at(10, 14, 30) };
      const page = await openPanel(
        production,
        { plan: { openBreak }, status: { running: false } },
        { back_to_work: ok(null) },
      );
      const left = page.getByLabel('Break left');
      assert.equal(await left.textContent(), '15m');
      await page.getByText(`Meal break · back at 10:14${NBSP}AM`, { exact: true }).waitFor();
      await page.getByText('Timer paused · then Morning', { exact: true }).waitFor();
      assert.equal(await button(page, 'Start Timer').count(), 0);
      assert.equal(await button(page, 'Meal Break').count(), 0);
      await page.clock.runFor(60_000);
      assert.equal(await left.textContent(), '14m');
      await button(page, 'Back to Work').click();
      assert.deepEqual(await waitForCalls(page, 'back_to_work', 1), [{}]);
      await waitForCalls(page, 'agent_status', 2);
      await setReply(page, 'back_to_work', fail('There is no break to end.'));
      await button(page, 'Back to Work').click();
      await seeAlert(page, 'There is no break to end.');
    },
  },
  {
    name: 'popover: during lunch a Pomodoro break names the next work block, else "work"',
    async run({ production }) {
      const openBreak = { kind: 'pomodoro', startedAtMs: at(12, 0), endsAtMs: at(12, 5) };
      const page = await openPanel(production, { plan: { openBreak } }, {}, at(12, 1));
      await page.getByText('Timer paused · then Afternoon', { exact: true }).waitFor();
      await setReply(page, 'today_plan', ok(plan({ openBreak, blocks: [] })));
      await emitEvent(page, 'status-changed');
      await page.getByText('Timer paused · then work', { exact: true }).waitFor();
    },
  },
  {
    name: 'popover: a plan that cannot be read keeps the last plan with the message under the strip',
    async run({ production }) {
      const page = await openPanel(production);
      await page.getByText(`Morning · until 11:00${NBSP}AM`, { exact: true }).waitFor();
      await setReply(page, 'today_plan', fail('the local database lock is poisoned'));
      await page.clock.runFor(30_000);
      await seeAlert(page, 'the local database lock is poisoned');
      await page.getByText(`Morning · until 11:00${NBSP}AM`, { exact: true }).waitFor();
    },
  },
  {
    name: 'popover: before any plan arrives the strip holds only the start button and the error',
    async run({ production }) {
      const page = await openPanel(production, {}, { today_plan: fail('plan unavailable') });
      await seeAlert(page, 'plan unavailable');
      assert.equal(await page.locator('.plan-strip > *').count(), 2);
      await button(page, 'Start Timer').waitFor();
    },
  },
  {
    name: 'popover: a Pomodoro run starts one break when its work stretch has passed since the timer started',
    async run({ production }) {
      const pomodoro = block({ pomodoro: { work_minutes: 25, break_minutes: 5 } });
      const page = await openPanel(
        production,
        { status: { running: true, startedAtMs: at(9, 40) }, plan: { blocks: [pomodoro] } },
        { start_pomodoro_break: ok(null) },
        at(10, 0),
      );
      await waitForCalls(page, 'today_plan', 2);
      assert.deepEqual(await argsOf(page, 'start_pomodoro_break'), [], 'not due before 10:05');
      await page.clock.runFor(5 * 60_000);
      assert.deepEqual(await waitForCalls(page, 'start_pomodoro_break', 1), [{ minutes: 5 }]);
      await page.clock.runFor(60_000);
      assert.equal((await argsOf(page, 'start_pomodoro_break')).length, 1, 'one break per timer run');

      // A new run starts over.
      await setReply(page, 'agent_status', ok(status({ running: true, startedAtMs: at(10, 6) })));
      await emitEvent(page, 'status-changed');
      await page.clock.runFor(26 * 60_000);
      await waitForCalls(page, 'start_pomodoro_break', 2);
    },
  },
  {
    name: 'popover: the Pomodoro poll does nothing with an open break and tries again after a failed start',
    async run({ production }) {
      const pomodoro = block({ pomodoro: { work_minutes: 25, break_minutes: 5 } });
      const openBreak = { kind: 'meal', startedAtMs: at(10, 0), endsAtMs: at(10, 30) };
      const page = await openPanel(
        production,
        { status: { running: true, startedAtMs: at(9, 0) }, plan: { blocks: [pomodoro], openBreak } },
        { start_pomodoro_break: fail('Take a break first') },
        at(10, 10),
      );
      await page.clock.runFor(40_000);
      assert.deepEqual(await argsOf(page, 'start_pomodoro_break'), []);
      await setReply(page, 'today_plan', ok(plan({ blocks: [pomodoro] })));
      await page.clock.runFor(20_000);
      await waitForCalls(page, 'start_pomodoro_break', 1);
      await page.clock.runFor(20_000);
      await waitForCalls(page, 'start_pomodoro_break', 2);
    },
  },
];

/** @type {BrowserTest[]} */
export const popoverTests = [...panel, ...totalsAndSync, ...plans];
