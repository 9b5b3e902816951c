// @ts-check
import { at, block, fail, MONDAY_10AM, ok, plan, status, TODAY_VIEWPORT, todayReplies } from './fixtures.mjs';
import { argsOf, emitEvent, postedMessages, setReply } from './mockShell.mjs';
import { join } from 'node:path';
import { assert, eventually, seeAlert, waitForCalls } from './views.mjs';

// The Today window's plan and breaks, against the mocked bridge.

/**
 * @typedef {import('./harness.mjs').BrowserTest} BrowserTest
 * @typedef {import('./harness.mjs').Site} Site
 * @typedef {import('playwright-core').Page} Page
 * @typedef {Parameters<typeof todayReplies>[0]} Change
 */

const NBSP = '\u00a0';

/**
 * @param {Site} site
 * @param {Change} [change]
 * @param {Record<string, import('./mockShell.mjs').MockReply>} [more]
 * @param {{ clock?: number, query?: string }} [options]
 */
export async function openToday(site, change = {}, more = {}, options = {}) {
  const { page } = await site.open(
    options.query ?? '?view=today',
    { replies: todayReplies(change, more) },
    {
      clock: options.clock ?? MONDAY_10AM,
      viewport: TODAY_VIEWPORT,
    },
  );
  await page.getByRole('navigation', { name: 'Vostrel Halyx' }).waitFor();
  return page;
}

/** @param {Page} page @param {string} name */
const button = (page, name) => page.getByRole('button', { name, exact: true });
/** @param {Page} page */
const dialog = (page) => page.getByRole('dialog');

/** @type {BrowserTest[]} */
export const todayTests = [
  {
    name: 'today: the saved picture shows the plan beside a 340 px side column, with nothing reaching past the window',
    async run({ production, resultsDir }) {
      const page = await openToday(
        production,
        {
          status: { running: true, startedAtMs: at(9, 40) },
          plan: {
            blocks: [
              block({ pomodoro: { work_minutes: 25, break_minutes: 5 } }),
              block({ id: 'b2', name: 'Lunch', kind: 'meal', start: 720, end: 765, placement: 'fixed' }),
              block({ id: 'b3', name: 'Afternoon', start: 765, end: 1020 }),
            ],
            loggedSeconds: { '6f1c1b9e-0b7a-4d0e-9c55-0f5d1c2a3b4c': 1200 },
            minimum: { mode: 'day', minutes: 480, workDays: 31 },
          },
        },
        {
          activity_for_day: ok([{ atMs: at(9, 40), code: 'timer_started', idleMinutes: null }]),
        },
      );
      await page.getByText('You started the timer').waitFor();
      await page.evaluate(() => document.fonts.ready.then(() => undefined));
      await page.screenshot({ path: join(resultsDir, 'today.png') });
      const side = await page.getByRole('region', { name: 'Now' }).boundingBox();
      assert.equal(side?.width, 340);
      assert.equal(await page.evaluate(() => document.documentElement.scrollWidth), TODAY_VIEWPORT.width);
    },
  },
  {
    name: 'today: the bar, the blocks with their times and tags, and the Now panel',
    async run({ production }) {
      const page = await openToday(production, {
        plan: { loggedSeconds: { '6f1c1b9e-0b7a-4d0e-9c55-0f5d1c2a3b4c': 1800 } },
      });
      await page.getByText(`Mon, Dec 14 · 10:00${NBSP}AM`).waitFor();
      assert.equal(await button(page, 'Today').getAttribute('aria-current'), 'page');
      await page.getByRole('heading', { name: 'Monday, December 14' }).waitFor();
      const rows = page.locator('.block-row');
      assert.equal(await rows.count(), 3);
      assert.equal(
        await rows.nth(0).innerText(),
        `9:00${NBSP}AM\nMorning\nNow\n9:00${NBSP}AM to 11:00${NBSP}AM · 1h left\nFlexible\nEDIT`,
      );
      await rows.nth(1).getByText('Not work time').waitFor();
      assert.equal(
        await rows.nth(1).getByRole('button', { name: 'Only on this computer' }).getAttribute('title'),
        'Only you see this block. Your owner and admins see that you are on a break while it happens, and one total of breaks for the day. Never its name.',
      );
      await button(page, 'Edit Lunch').waitFor();
      const now = page.getByRole('region', { name: 'Now' });
      await now.getByText('Worked in this block').waitFor();
      assert.equal(await now.locator('.plan-big').textContent(), '30m');
      await now.getByText('Finish the sentence you are writing before you look away.').waitFor();
      await button(page, 'Start Timer').waitFor();
    },
  },
  {
    name: 'today: an empty plan proposes Work from 9:00 AM to 10:00 AM and saves it alone, routine null',
    async run({ production }) {
      const page = await openToday(production, { plan: { blocks: [] } });
      await page.getByRole('heading', { name: 'No blocks today' }).waitFor();
      await page.getByText('Add a block, or set up a routine so your days start planned.').waitFor();
      await button(page, 'Add Block').click();
      await dialog(page).getByRole('heading', { name: 'New block' }).waitFor();
      assert.equal(await page.getByRole('combobox', { name: 'Starts' }).inputValue(), '9:00 AM');
      assert.equal(await page.getByRole('combobox', { name: 'Ends' }).inputValue(), '10:00 AM');
      assert.equal(await button(page, 'Delete Block').count(), 0);
      await button(page, 'Save').click();
      const [saved] = await waitForCalls(page, 'save_day_plan', 1);
      assert.equal(saved?.['routineId'], null);
      const blocks = /** @type {Record<string, unknown>[]} */ (saved?.['blocks']);
      assert.equal(blocks.length, 1);
      assert.deepEqual(
        { ...blocks[0], id: 'x' },
        {
          id: 'x',
          name: 'Work',
          kind: 'work',
          start: 540,
          end: 600,
          placement: 'flexible',
          pomodoro: null,
          part: null,
          shortened: false,
        },
      );
      assert.equal(await dialog(page).count(), 0);
      await waitForCalls(page, 'today_plan', 2);
    },
  },
  {
    name: 'today: the time field works from the keyboard, and Escape closes its list before the dialog',
    async run({ production }) {
      const page = await openToday(production);
      await button(page, 'Edit Morning').click();
      const starts = page.getByRole('combobox', { name: 'Starts' });
      await starts.focus();
      await starts.press('ArrowDown');
      const list = page.getByRole('listbox', { name: 'Starts' });
      assert.equal(await list.getByRole('option', { selected: true }).textContent(), '9:00 AM');
      await starts.press('ArrowDown');
      await starts.press('PageDown');
      assert.equal(await list.getByRole('option', { selected: true }).textContent(), '10:05 AM');
      await starts.press('ArrowUp');
      await starts.press('Enter');
      await eventually(() => starts.inputValue(), '10:00 AM');
      assert.equal(await list.count(), 0);

      const ends = page.getByRole('combobox', { name: 'Ends' });
      await ends.fill('9');
      assert.equal(
        await page.getByRole('listbox', { name: 'Ends' }).getByRole('option').first().textContent(),
        '9:00 PM · 11h',
      );
      await ends.press('Tab');
      await eventually(() => ends.inputValue(), '9:00 PM');
      await ends.fill('10');
      await ends.press('Enter');
      await eventually(() => ends.inputValue(), '10:05 AM');
      await ends.fill('11:59pm');
      await ends.press('Enter');
      await eventually(() => ends.inputValue(), '11:59 PM');

      await starts.fill('soon');
      await starts.press('Enter');
      await seeAlert(page, 'Type a time like 9:05 AM. It stays at 10:00 AM.');
      await eventually(() => starts.inputValue(), '10:00 AM');
      await ends.fill('9am');
      await ends.press('Escape');
      assert.equal(await ends.inputValue(), '11:59 PM', 'Escape in the open list restores the value');
      assert.equal(await dialog(page).count(), 1, 'and leaves the dialog open');
      await ends.press('Escape');
      assert.equal(await dialog(page).count(), 0);
      assert.equal((await argsOf(page, 'save_day_plan')).length, 0);
    },
  },
  {
    name: 'today: the block editor refuses an overlap, checks Pomodoro fields and drops the Pomodoro of a meal',
    async run({ production }) {
      const page = await openToday(production);
      await button(page, 'Edit Morning').click();
      const ends = page.getByRole('combobox', { name: 'Ends' });
      await ends.fill('12:01pm');
      await ends.press('Enter');
      await button(page, 'Save').click();
      await seeAlert(page, 'This block overlaps another one. Change its times.');
      await ends.fill('12pm');
      await ends.press('Enter');

      await page.getByRole('switch', { name: 'Pomodoro' }).click();
      await page.getByText('6 cycles in 3h · 2h 30m of work').waitFor();
      const work = page.getByRole('textbox', { name: 'Work' });
      await work.fill('4x');
      assert.equal(await work.inputValue(), '4');
      await page.getByText('Work 5 to 120 minutes, break 1 to 60.').waitFor();
      await page.getByRole('textbox', { name: 'Break' }).fill('0');
      await button(page, 'Save').click();
      await seeAlert(page, 'Pomodoro work time has to be between 5 and 120 minutes.');
      await work.fill('025');
      await page.getByRole('textbox', { name: 'Break' }).fill('5');
      await page.getByRole('switch', { name: 'Flexible' }).click();
      await button(page, 'Save').click();
      const [saved] = await waitForCalls(page, 'save_day_plan', 1);
      const blocks = /** @type {Record<string, unknown>[]} */ (saved?.['blocks']);
      assert.deepEqual(
        blocks[0],
        block({ end: 720, placement: 'fixed', pomodoro: { work_minutes: 25, break_minutes: 5 } }),
      );

      await button(page, 'Edit Afternoon').click();
      await page.getByRole('dialog', { name: 'Edit Afternoon' }).waitFor();
      await page.getByRole('switch', { name: 'Pomodoro' }).click();
      await page.getByRole('radio', { name: 'Meal' }).click();
      await page.getByText('Meal and personal blocks stay on this computer.', { exact: false }).waitFor();
      await button(page, 'Save').click();
      const calls = await waitForCalls(page, 'save_day_plan', 2);
      const afternoon = /** @type {Record<string, unknown>[] | undefined} */ (calls[1]?.['blocks'])?.find(
        (entry) => entry['name'] === 'Afternoon',
      );
      assert.equal(afternoon?.['kind'], 'meal');
      assert.equal(afternoon?.['pomodoro'], null);

      await button(page, 'Edit Lunch').click();
      await button(page, 'Delete Block').click();
      const third = await waitForCalls(page, 'save_day_plan', 3);
      assert.deepEqual(
        /** @type {Record<string, unknown>[] | undefined} */ (third[2]?.['blocks'])?.map((entry) => entry['id']),
        ['6f1c1b9e-0b7a-4d0e-9c55-0f5d1c2a3b4c', 'b3'],
      );
      await setReply(page, 'save_day_plan', fail('the local database lock is poisoned'));
      await button(page, 'Edit Lunch').click();
      await button(page, 'Save').click();
      await seeAlert(page, 'the local database lock is poisoned');
    },
  },
  {
    name: 'today: a Pomodoro block shows its cycle by the clock, and the switch by the timer start',
    async run({ production }) {
      const pomodoro = { blocks: [block({ pomodoro: { work_minutes: 25, break_minutes: 5 } })] };
      const paused = await openToday(production, { plan: pomodoro }, {}, { clock: at(9, 10) });
      const now = paused.getByRole('region', { name: 'Now' });
      await now.getByText(`Cycle 1 of 4 · break at 9:25${NBSP}AM`).waitFor();
      await now.getByText('Pomodoro · 25m work, 5m break').waitFor();
      await now.getByRole('img', { name: 'Cycle 1 of 4' }).waitFor();

      const running = await openToday(
        production,
        { plan: pomodoro, status: { running: true, startedAtMs: at(9, 40) } },
        {},
        { clock: at(10, 0) },
      );
      const panel = running.getByRole('region', { name: 'Now' });
      await panel.getByText(`Cycle 3 of 4 · break at 10:05${NBSP}AM`).waitFor();
      await panel.getByText('Cycle 3 · 5m to the break').waitFor();
      await button(running, 'Pause Timer').click();
      await waitForCalls(running, 'pause_timer', 1);
    },
  },
  {
    name: 'today: the break sheet previews each choice, refuses an empty or fractional length and starts the break',
    async run({ production }) {
      const page = await openToday(
        production,
        {},
        {
          preview_break: ok({
            blocks: [block({ id: 'b3', name: 'Afternoon', start: 795, end: 1020 })],
            breakBlock: block({ id: 'x', kind: 'meal', start: 600, end: 630 }),
            resumes: block({ id: 'r', name: 'Morning', start: 630, end: 690 }),
            trimmedByFixed: false,
            endsAtFixed: null,
          }),
        },
      );
      await button(page, 'Meal Break').click();
      const sheet = page.getByRole('dialog', { name: 'Take a break from Morning' });
      await sheet.waitFor();
      assert.deepEqual(await waitForCalls(page, 'preview_break', 1), [
        { local: { day: '2026-12-14', weekday: 0, offsetMinutes: -300, minute: 600 }, kind: 'meal', minutes: 30 },
      ]);
      await sheet.getByText(`Morning pauses now and continues at 10:30${NBSP}AM until 11:30${NBSP}AM.`).waitFor();
      await sheet.getByText(`Afternoon moves to 1:15${NBSP}PM and gets 30m shorter`).waitFor();
      await sheet.getByRole('radio', { name: 'Personal' }).click();
      await sheet.getByRole('radio', { name: '1h' }).click();
      const asked = await waitForCalls(page, 'preview_break', 3);
      assert.deepEqual(
        asked.slice(1).map((args) => [args['kind'], args['minutes']]),
        [
          ['personal', 30],
          ['personal', 60],
        ],
      );
      await sheet.getByRole('radio', { name: 'Other' }).click();
      const minutes = sheet.getByRole('spinbutton', { name: 'Minutes' });
      assert.equal(await minutes.inputValue(), '60');
      await minutes.fill('');
      assert.equal(await button(page, 'Start Break').isDisabled(), true);
      await sheet.getByText('Whole minutes, like 20.').waitFor();
      const previewsBefore = (await argsOf(page, 'preview_break')).length;
      await minutes.fill('2.5');
      await eventually(() => minutes.getAttribute('aria-invalid'), 'true');
      assert.equal(await button(page, 'Start Break').isDisabled(), true);
      assert.equal((await argsOf(page, 'preview_break')).length, previewsBefore, 'a fraction is never previewed');
      await minutes.fill('250');
      await setReply(page, 'start_break', fail('A break is already running'));
      await button(page, 'Start Break').click();
      await seeAlert(page, 'A break is already running');
      await setReply(page, 'start_break', ok(null));
      await button(page, 'Start Break').click();
      const [started] = (await waitForCalls(page, 'start_break', 2)).slice(1);
      assert.equal(started?.['kind'], 'personal');
      assert.equal(started?.['minutes'], 250);
      await sheet.waitFor({ state: 'detached' });
    },
  },
  {
    name: 'today: a meal break counts down and stays at 0:00; a Pomodoro break tells when it is over',
    async run({ production }) {
      const meal = await openToday(production, {
        plan: { openBreak: { kind: 'meal', startedAtMs: at(9, 30), endsAtMs: at(10, 15) } },
      });
      const panel = meal.getByRole('region', { name: 'Meal break' });
      await panel.getByText(`Back at 10:15${NBSP}AM to Morning`).waitFor();
      assert.equal(await panel.locator('.plan-big').textContent(), '15:00');
      await panel.getByText(`Timer paused at 9:30${NBSP}AM · not counted as work`).waitFor();
      await meal.clock.runFor(16 * 60_000);
      assert.equal(await panel.locator('.plan-big').textContent(), '0:00');
      await button(meal, 'Add 15 Minutes').click();
      assert.deepEqual(await waitForCalls(meal, 'add_break_time', 1), [{ minutes: 15 }]);
      await setReply(meal, 'back_to_work', fail('No break is running'));
      await button(meal, 'Back to Work').click();
      await seeAlert(meal, 'No break is running');

      const pomodoro = await openToday(production, {
        plan: {
          blocks: [block({ pomodoro: { work_minutes: 25, break_minutes: 5 } })],
          openBreak: { kind: 'pomodoro', startedAtMs: at(9, 55), endsAtMs: at(10, 0) },
        },
      });
      const rest = pomodoro.getByRole('region', { name: 'Pomodoro break' });
      await rest.getByText("Break over. Press Back to Work when you're ready.").waitFor();
      await rest.getByText(`Then Morning until 11:00${NBSP}AM`).waitFor();
    },
  },
  {
    name: 'today: Start Timer in a meal block asks first, then works through it with the note',
    async run({ production }) {
      const page = await openToday(production, { status: { note: 'Invoices' } }, {}, { clock: at(12, 10) });
      await button(page, 'Start Timer').click();
      const asking = page.getByRole('dialog', { name: 'Lunch is not a work block' });
      await asking.getByText(`Lunch 12:10${NBSP}PM to 12:45${NBSP}PM becomes work time.`).waitFor();
      const note = asking.getByRole('textbox', { name: 'Note: what you are working on' });
      assert.equal(await note.inputValue(), 'Invoices');
      await note.fill('  Supplier call  ');
      await button(page, 'Work Through It').click();
      await waitForCalls(page, 'work_through_break_block', 1);
      const order = (await postedMessages(page))
        .map((message) => message.cmd)
        .filter((cmd) => ['work_through_break_block', 'set_note_draft', 'start_timer'].includes(cmd));
      assert.deepEqual(
        order,
        ['set_note_draft', 'start_timer', 'work_through_break_block'],
        'the block is cut once the timer runs',
      );
      assert.deepEqual(await argsOf(page, 'set_note_draft'), [{ note: 'Supplier call' }]);

      await button(page, 'Start Timer').click();
      await button(page, 'Keep Lunch').click();
      await setReply(page, 'start_timer', fail('Enroll this computer before starting the timer.'));
      await button(page, 'Start Timer').click();
      await button(page, 'Work Through It').click();
      await seeAlert(page, 'Enroll this computer before starting the timer.');
      await waitForCalls(page, 'start_timer', 2);
      assert.equal(
        (await argsOf(page, 'work_through_break_block')).length,
        1,
        'a failed start leaves the break block as it was',
      );

      await setReply(page, 'start_timer', ok(null));
      await setReply(page, 'work_through_break_block', fail('local database error: disk I/O error'));
      await button(page, 'Start Timer').click();
      await button(page, 'Work Through It').click();
      await seeAlert(page, 'local database error: disk I/O error');
    },
  },
  {
    name: 'today: totals show the day and week minimum, and no week with the month period',
    async run({ production }) {
      const minimum = { mode: 'day', minutes: 480, workDays: 0b11111 };
      const page = await openToday(production, { plan: { minimum, breakSecondsToday: 2700 } });
      const totals = page.getByRole('region', { name: 'Totals' });
      await totals.getByText('of 8h minimum').waitFor();
      await totals.getByText('Breaks 45m').waitFor();
      await totals.getByText('of 40h minimum').waitFor();
      await totals.getByText('This week').waitFor();

      const month = await openToday(production, { plan: { minimum }, totals: { period: 'month' } });
      const monthTotals = month.getByRole('region', { name: 'Totals' });
      await monthTotals.getByText('of 8h minimum').waitFor();
      assert.equal(await monthTotals.getByText('This week').count(), 0);
    },
  },
  {
    name: 'today: a break chosen in the popover opens its sheet once, but not while a break is open',
    async run({ production }) {
      const page = await openToday(production, {}, {}, { query: '?view=today&break=personal' });
      await page.getByRole('dialog', { name: 'Take a break from Morning' }).waitFor();
      assert.equal(await page.getByRole('radio', { name: 'Personal' }).getAttribute('aria-checked'), 'true');
      await button(page, 'Cancel').click();
      await button(page, 'Routines').click();
      await emitEvent(page, 'today-break', 'meal');
      await page.getByRole('dialog', { name: 'Take a break from Morning' }).waitFor();
      assert.equal(await button(page, 'Today').getAttribute('aria-current'), 'page');
      await button(page, 'Cancel').click();
      assert.equal(await emitEvent(page, 'today-break', 'lunch'), 1);
      assert.equal(await dialog(page).count(), 0);

      const busy = await openToday(production, {
        plan: { openBreak: { kind: 'meal', startedAtMs: at(9, 30), endsAtMs: at(10, 15) } },
      });
      await busy.getByRole('region', { name: 'Meal break' }).waitFor();
      await emitEvent(busy, 'today-break', 'personal');
      await busy.getByRole('region', { name: 'Meal break' }).waitFor();
      assert.equal(await dialog(busy).count(), 0);
    },
  },
  {
    name: 'today: the privacy banner accepts and reloads; a failed plan read shows above the last plan',
    async run({ production }) {
      const page = await openToday(production, { plan: { noticeAccepted: false } });
      await page.getByRole('heading', { name: 'We updated the privacy notice' }).waitFor();
      await page.getByText('Version of December 14, 2026').waitFor();
      await setReply(page, 'accept_privacy_notice', fail('Connect to the internet to accept the notice.'));
      await button(page, 'Accept and Continue').click();
      await seeAlert(page, 'Connect to the internet to accept the notice.');
      await setReply(page, 'accept_privacy_notice', ok(null));
      await setReply(page, 'today_plan', ok(plan()));
      await button(page, 'Accept and Continue').click();
      await page.getByRole('heading', { name: 'We updated the privacy notice' }).waitFor({ state: 'detached' });

      await setReply(page, 'today_plan', fail('local database error: disk I/O error'));
      await emitEvent(page, 'status-changed');
      await seeAlert(page, 'local database error: disk I/O error');
      await button(page, 'Edit Morning').waitFor();
    },
  },
  {
    name: 'today: the routine picker shows the plan routine or Edited and applies a chosen routine',
    async run({ production }) {
      const weekdays = { id: 'r1', name: 'Weekdays', days: 31, blocks: [block()] };
      const fridays = { id: 'r2', name: 'Fridays', days: 16, blocks: [] };
      const page = await openToday(production, { plan: { routineId: 'r1' } }, { routines: ok([weekdays, fridays]) });
      const picker = page.getByRole('combobox', { name: 'Routine' });
      await picker.waitFor();
      assert.equal(await picker.inputValue(), 'r1');
      assert.deepEqual(await picker.locator('option').allTextContents(), ['Weekdays', 'Fridays']);
      await picker.selectOption('r2');
      const [saved] = await waitForCalls(page, 'save_day_plan', 1);
      assert.equal(saved?.['routineId'], 'r2');

      const edited = await openToday(
        production,
        { plan: { routineId: 'r1', edited: true } },
        { routines: ok([weekdays]) },
      );
      const editedPicker = edited.getByRole('combobox', { name: 'Routine' });
      await editedPicker.waitFor();
      assert.equal(await editedPicker.inputValue(), 'edited');
      assert.deepEqual(await editedPicker.locator('option').allTextContents(), ['Edited', 'Weekdays']);

      const none = await openToday(production, { status: status({ captureTemplate: null }) });
      await none.getByRole('heading', { name: 'Monday, December 14' }).waitFor();
      assert.equal(await none.getByRole('combobox', { name: 'Routine' }).count(), 0);
    },
  },
];
