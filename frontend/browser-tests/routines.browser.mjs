// @ts-check
import { block, fail, ok, plan, routine } from './fixtures.mjs';
import { argsOf, emitEvent, setReply } from './mockShell.mjs';
import { openToday } from './today.browser.mjs';
import { assert, eventually, seeAlert, waitForCalls } from './views.mjs';

// The Routines tab, routine files and the guard for unsaved routine edits.

/**
 * @typedef {import('./harness.mjs').BrowserTest} BrowserTest
 * @typedef {import('./harness.mjs').Site} Site
 * @typedef {import('playwright-core').Page} Page
 */

/** @param {Page} page @param {string} name */
const button = (page, name) => page.getByRole('button', { name, exact: true });

/**
 * @param {Site} site
 * @param {Record<string, import('./mockShell.mjs').MockReply>} [more]
 */
async function openRoutines(site, more = {}) {
  const page = await openToday(
    site,
    {},
    { routines: ok([routine()]), save_routine: ok(null), delete_routine: ok(null), ...more },
  );
  await button(page, 'Routines').click();
  await page.getByRole('heading', { name: 'Your routines' }).waitFor();
  return page;
}

/** @param {Page} page */
const routineRow = (page) => page.getByRole('button', { name: /^Weekdays/ });

/** @type {BrowserTest[]} */
export const routineTests = [
  {
    name: 'routines: the list, the editor with its days, totals and blocks, and Save Routine',
    async run({ production }) {
      const page = await openRoutines(production, {
        today_plan: ok({ ...plan(), minimum: { mode: 'day', minutes: 480, workDays: 31 } }),
      });
      assert.equal(await routineRow(page).textContent(), 'WeekdaysMon to Fri · 2h of work');
      await routineRow(page).click();
      assert.equal(await routineRow(page).getAttribute('aria-pressed'), 'true');
      const editor = page.getByRole('region', { name: 'Weekdays' });
      await editor.getByText('2h of work · 45m of breaks · minimum 8h a day').waitFor();
      assert.equal(await editor.getByRole('button', { name: 'Sat' }).getAttribute('aria-pressed'), 'false');
      assert.equal(await button(page, 'Use Today').isDisabled(), false);
      assert.equal(await editor.locator('.block-row').count(), 2);
      assert.equal(await editor.getByText('Now', { exact: true }).count(), 0, 'a routine has no "now"');

      await editor.getByRole('button', { name: 'Sat' }).click();
      assert.equal(await button(page, 'Use Today').isDisabled(), true);
      await page.getByText('Save the routine to use it today.').waitFor();
      await page.getByRole('textbox', { name: 'Name' }).fill('  Week  ');
      await button(page, 'Save Routine').click();
      const [saved] = await waitForCalls(page, 'save_routine', 1);
      assert.deepEqual(saved, { routine: { ...routine(), name: 'Week', days: 0b111111 } });
      await page.getByRole('region', { name: '  Week  ' }).waitFor({ state: 'detached' });
      await waitForCalls(page, 'routines', 3);
    },
  },
  {
    name: 'routines: a new routine, block edits kept in the working copy, Use Today and a failed delete',
    async run({ production }) {
      const page = await openRoutines(production, { routines: ok([]) });
      await page.getByRole('heading', { name: 'No routines yet' }).waitFor();
      assert.equal(await button(page, 'Export').isDisabled(), true);
      await button(page, 'New Routine').click();
      const editor = page.getByRole('region', { name: 'New routine' });
      await editor.getByText('0m of work · 0m of breaks').waitFor();
      await button(page, 'Add Block').click();
      await button(page, 'Save').click();
      await editor.getByText('1h of work · 0m of breaks').waitFor();
      assert.equal((await argsOf(page, 'save_day_plan')).length, 0, 'nothing is stored yet');
      await page.getByRole('textbox', { name: 'Name' }).fill(' ');
      assert.equal(await button(page, 'Save Routine').isDisabled(), true);
      await setReply(page, 'delete_routine', fail('the local database lock is poisoned'));
      await button(page, 'Delete Routine').click();
      await seeAlert(page, 'the local database lock is poisoned');

      const stored = await openRoutines(production);
      await routineRow(stored).click();
      await button(stored, 'Use Today').click();
      const [used] = await waitForCalls(stored, 'save_day_plan', 1);
      assert.equal(used?.['routineId'], routine().id);
      assert.deepEqual(used?.['blocks'], routine().blocks);
      assert.equal(await button(stored, 'Today').getAttribute('aria-current'), 'page');
    },
  },
  {
    name: 'routines: unsaved edits ask before a tab change and before the window closes',
    async run({ production }) {
      const page = await openRoutines(production);
      await routineRow(page).click();
      await page.getByRole('textbox', { name: 'Name' }).fill('Weekdays 2');
      assert.deepEqual(await waitForCalls(page, 'set_today_unsaved', 1), [{ unsaved: true }]);
      await button(page, 'Screenshots').click();
      const asking = page.getByRole('dialog', { name: 'Unsaved changes' });
      await asking.getByText('Save the changes to Weekdays 2 before you leave?').waitFor();
      await eventually(() => page.evaluate(() => document.activeElement?.textContent), 'Cancel');
      await button(page, 'Cancel').click();
      await asking.waitFor({ state: 'detached' });
      assert.equal(await button(page, 'Routines').getAttribute('aria-current'), 'page');

      await emitEvent(page, 'today-close-requested');
      await asking.waitFor();
      await setReply(page, 'save_routine', fail('the local database lock is poisoned'));
      await button(page, 'Save').click();
      await seeAlert(page, 'the local database lock is poisoned');
      assert.equal((await argsOf(page, 'hide_today')).length, 0, 'a failed save keeps the window open');

      await emitEvent(page, 'today-close-requested');
      await button(page, 'Discard').click();
      assert.deepEqual(await waitForCalls(page, 'hide_today', 1), [{}]);
      assert.deepEqual(await argsOf(page, 'set_today_unsaved'), [{ unsaved: true }, { unsaved: false }]);
      assert.equal(await button(page, 'Today').getAttribute('aria-current'), 'page');

      await emitEvent(page, 'today-close-requested');
      assert.equal((await waitForCalls(page, 'hide_today', 2)).length, 2, 'without edits the window closes at once');
    },
  },
  {
    name: 'routines: after a failed report of unsaved edits the next report sends the flag again',
    async run({ production }) {
      const page = await openRoutines(production, {
        set_today_unsaved: fail('Vostrel Halyx could not open the Today window.'),
      });
      await routineRow(page).click();
      await page.getByRole('textbox', { name: 'Name' }).fill('Weekdays 2');
      assert.deepEqual(await waitForCalls(page, 'set_today_unsaved', 1), [{ unsaved: true }]);
      await seeAlert(page, 'Vostrel Halyx could not open the Today window.');

      // The back end still holds "nothing unsaved", so the edits are reported again.
      await setReply(page, 'set_today_unsaved', ok(null));
      await page.getByRole('textbox', { name: 'Name' }).fill('Weekdays 23');
      assert.deepEqual(await waitForCalls(page, 'set_today_unsaved', 2), [{ unsaved: true }, { unsaved: true }]);
      await page.getByRole('textbox', { name: 'Name' }).fill('Weekdays 234');
      await button(page, 'Screenshots').click();
      await button(page, 'Discard').click();
      assert.deepEqual(await waitForCalls(page, 'set_today_unsaved', 3), [
        { unsaved: true },
        { unsaved: true },
        { unsaved: false },
      ]);
    },
  },
  {
    name: 'routines: Save in the unsaved dialog stores the routine and then leaves',
    async run({ production }) {
      const page = await openRoutines(production);
      await routineRow(page).click();
      await page.getByRole('button', { name: 'Sun' }).click();
      await waitForCalls(page, 'set_today_unsaved', 1);
      await button(page, 'New Routine').click();
      await button(page, 'Save').click();
      const [saved] = await waitForCalls(page, 'save_routine', 1);
      assert.equal(/** @type {{ days: number } | undefined} */ (saved?.['routine'])?.days, 0b1011111);
      await page.getByRole('region', { name: 'New routine' }).waitFor();
      assert.deepEqual(await argsOf(page, 'set_today_unsaved'), [{ unsaved: true }, { unsaved: false }]);
    },
  },
  {
    name: 'routines: the unsaved dialog refuses to save an empty name, as Save Routine does',
    async run({ production }) {
      const page = await openRoutines(production);
      await routineRow(page).click();
      await page.getByRole('textbox', { name: 'Name' }).fill('  ');
      assert.equal(await button(page, 'Save Routine').isDisabled(), true);
      await button(page, 'Screenshots').click();
      const asking = page.getByRole('dialog', { name: 'Unsaved changes' });
      await asking.getByText('Save the changes to Weekdays before you leave?').waitFor();
      assert.equal(await asking.getByRole('button', { name: 'Save', exact: true }).isDisabled(), true);
      await asking.getByRole('button', { name: 'Save', exact: true }).click({ force: true });
      await asking.getByRole('button', { name: 'Discard' }).click();
      assert.equal(await button(page, 'Screenshots').getAttribute('aria-current'), 'page');
      assert.equal((await argsOf(page, 'save_routine')).length, 0, 'no routine without a name is stored');
    },
  },
  {
    name: 'routines: a weekday another routine has shows whose it is and stays with the first routine',
    async run({ production }) {
      // Stored before days were kept apart: both have Friday; Fridays lists first, so it fills Fridays.
      const fridays = routine({
        id: '1b2c3d4e-0000-4000-8000-000000000001',
        name: 'Fridays',
        days: 0b10000,
        blocks: [],
      });
      const page = await openRoutines(production, { routines: ok([fridays, routine()]) });
      await routineRow(page).click();
      const editor = page.getByRole('region', { name: 'Weekdays' });
      const friday = editor.getByRole('button', { name: 'Fri' });
      assert.equal(await friday.isDisabled(), true);
      assert.equal(await friday.getAttribute('aria-pressed'), 'false');
      assert.equal(await editor.getByRole('button', { name: 'Sat' }).isDisabled(), false);
      assert.equal(
        await editor.getByText('Already in Fridays: Fri.').getAttribute('id'),
        await friday.getAttribute('aria-describedby'),
      );
      await editor.getByRole('button', { name: 'Sat' }).click();
      await button(page, 'Save Routine').click();
      const [saved] = await waitForCalls(page, 'save_routine', 1);
      assert.equal(
        /** @type {{ days: number } | undefined} */ (saved?.['routine'])?.days,
        0b101111,
        'Friday stays with Fridays',
      );

      await button(page, 'New Routine').click();
      const fresh = page.getByRole('region', { name: 'New routine' });
      await fresh.getByText('Already in Fridays: Fri. Already in Weekdays: Mon to Thu.').waitFor();
      for (const day of ['Mon', 'Tue', 'Wed', 'Thu', 'Fri']) {
        assert.equal(await fresh.getByRole('button', { name: day }).isDisabled(), true, day);
      }
      await fresh.getByRole('button', { name: 'Sun' }).click();
      assert.equal(await fresh.getByRole('button', { name: 'Sun' }).getAttribute('aria-pressed'), 'true');

      await routineRow(page).click();
      await button(page, 'Discard').click();
      await page.getByRole('button', { name: /^Fridays/ }).click();
      const first = page.getByRole('region', { name: 'Fridays' });
      assert.equal(await first.getByRole('button', { name: 'Fri' }).getAttribute('aria-pressed'), 'true');
      await first.getByText('Already in Weekdays: Mon to Thu.').waitFor();
    },
  },
  {
    name: 'routines: New Routine and Add Block stop at what a routine file holds, and say why',
    async run({ production }) {
      const fifty = Array.from({ length: 50 }, (_, n) =>
        routine({ id: `0d9a5c1e-0000-4000-8000-${String(n).padStart(12, '0')}`, name: `Routine ${n}`, blocks: [] }),
      );
      const page = await openRoutines(production, { routines: ok(fifty) });
      const newRoutine = button(page, 'New Routine');
      await page.getByRole('button', { name: /^Routine 49/ }).waitFor();
      assert.equal(await newRoutine.isDisabled(), true);
      assert.equal(
        await page.getByText('You can keep at most 50 routines. Delete one to add another.').getAttribute('id'),
        await newRoutine.getAttribute('aria-describedby'),
      );

      const hundred = Array.from({ length: 100 }, (_, n) =>
        block({ id: `b${n}`, name: `Block ${n}`, start: 10 * n, end: 10 * n + 10 }),
      );
      const long = await openRoutines(production, { routines: ok([routine({ name: 'Long', blocks: hundred })]) });
      assert.equal(await button(long, 'New Routine').isDisabled(), false);
      await long.getByRole('button', { name: /^Long/ }).click();
      const addBlock = button(long, 'Add Block');
      const hint = long.getByText('A routine can have at most 100 blocks. Delete one to add another.');
      assert.equal(await addBlock.isDisabled(), true);
      assert.equal(await hint.getAttribute('id'), await addBlock.getAttribute('aria-describedby'));
      await long.getByRole('button', { name: 'Edit Block 7', exact: true }).click();
      await button(long, 'Delete Block').click();
      await hint.waitFor({ state: 'detached' });
      assert.equal(await addBlock.isDisabled(), false);
    },
  },
  {
    name: 'routines: the picker in the bar asks again after a save, a delete and an import, and when the window shows',
    async run({ production }) {
      const page = await openRoutines(production, {
        routines: ok([]),
        pick_routine_import: ok({
          status: 'preview',
          token: 'tok-1',
          fileName: 'routines.vostrel-routine.json',
          routines: [],
        }),
        apply_routine_import: ok(1),
        cancel_routine_import: ok(null),
      });
      const picker = page.getByRole('combobox', { name: 'Routine' });
      assert.equal(await picker.count(), 0, 'no routines, no picker');

      const made = routine({ blocks: [block({ id: 'n1', name: 'Deep work', start: 480, end: 720 })] });
      await setReply(page, 'routines', ok([made]));
      await button(page, 'New Routine').click();
      await button(page, 'Save Routine').click();
      await picker.waitFor();
      await picker.selectOption(made.id);
      const [used] = await waitForCalls(page, 'save_day_plan', 1);
      assert.deepEqual(used?.['blocks'], made.blocks, 'the routine as saved, not as first listed');

      const edited = {
        ...made,
        name: 'Weekdays 2',
        blocks: [block({ id: 'n2', name: 'Writing', start: 540, end: 600 })],
      };
      await setReply(page, 'routines', ok([edited]));
      await routineRow(page).click();
      await page.getByRole('button', { name: 'Sat' }).click();
      await button(page, 'Save Routine').click();
      await waitForCalls(page, 'save_routine', 2);
      await eventually(() => picker.locator('option').allTextContents(), ['No routine', 'Weekdays 2']);
      await picker.selectOption(made.id);
      const [, usedAgain] = await waitForCalls(page, 'save_day_plan', 2);
      assert.deepEqual(usedAgain?.['blocks'], edited.blocks, 'the blocks as last saved');

      await setReply(page, 'routines', ok([]));
      await routineRow(page).click();
      await button(page, 'Delete Routine').click();
      await picker.waitFor({ state: 'detached' });

      await setReply(page, 'routines', ok([routine({ name: 'Imported' })]));
      await setReply(
        page,
        'pick_routine_import',
        ok({
          status: 'preview',
          token: 'tok-2',
          fileName: 'a.json',
          routines: [{ name: 'Imported', days: 1, blocks: [], replaces: null, notes: [] }],
        }),
      );
      await button(page, 'Import').click();
      await page
        .getByRole('dialog', { name: 'Import 1 Routine' })
        .getByRole('button', { name: 'Import Routine' })
        .click();
      await eventually(() => picker.locator('option').allTextContents(), ['No routine', 'Imported']);

      await setReply(page, 'routines', ok([routine({ name: 'Shown again' })]));
      await page.evaluate(() => {
        for (const state of ['hidden', 'visible']) {
          Object.defineProperty(document, 'visibilityState', { value: state, configurable: true });
          document.dispatchEvent(new Event('visibilitychange'));
        }
      });
      await eventually(() => picker.locator('option').allTextContents(), ['No routine', 'Shown again']);
    },
  },
  {
    name: 'routines: export reports the file; import previews, applies with its token, or cancels',
    async run({ production }) {
      const preview = {
        status: 'preview',
        token: 'tok-1',
        fileName: 'routines.vostrel-routine.json',
        routines: [
          {
            name: 'Weekdays',
            days: 31,
            blocks: [block()],
            replaces: 'Weekdays',
            notes: [{ code: 'restAsPersonal', block: 'Walk' }],
          },
          { name: 'Weekend', days: 96, blocks: [], replaces: null, notes: [] },
        ],
      };
      const page = await openRoutines(production, {
        export_routines: ok({ status: 'exported', count: 2, fileName: 'routines.vostrel-routine.json' }),
        pick_routine_import: ok(preview),
        apply_routine_import: ok(2),
        cancel_routine_import: ok(null),
      });
      await button(page, 'Export').click();
      await page
        .getByRole('status')
        .filter({ hasText: 'Exported 2 routines to routines.vostrel-routine.json.' })
        .waitFor();

      await button(page, 'Import').click();
      const dialog = page.getByRole('dialog', { name: 'Import 2 Routines' });
      await dialog
        .getByText('From routines.vostrel-routine.json. Nothing changes until you choose Import.', { exact: false })
        .waitFor();
      await dialog.getByText('Replaces Weekdays').waitFor();
      await dialog.getByText('New', { exact: true }).waitFor();
      await dialog.getByText('Mon to Fri · 2h of work · 1 block').waitFor();
      await dialog.getByText('Sat to Sun · 0m of work · 0 blocks').waitFor();
      await dialog.getByText('Walk is rest. It comes in as Personal.').waitFor();
      await dialog.getByRole('button', { name: 'Import 2 Routines' }).click();
      assert.deepEqual(await waitForCalls(page, 'apply_routine_import', 1), [{ token: 'tok-1' }]);
      await page.getByRole('status').filter({ hasText: 'Imported 2 routines.' }).waitFor();

      await setReply(page, 'pick_routine_import', ok({ ...preview, routines: [] }));
      await button(page, 'Import').click();
      const empty = page.getByRole('dialog', { name: 'Import 0 Routines' });
      await empty.getByText('This file has no routines.').waitFor();
      assert.equal(await empty.getByRole('button', { name: 'Import 0 Routines' }).isDisabled(), true);
      await page.keyboard.press('Escape');
      assert.deepEqual(await waitForCalls(page, 'cancel_routine_import', 1), [{}]);
      await empty.waitFor({ state: 'detached' });

      await setReply(page, 'export_routines', fail('Vostrel Halyx could not write routines.vostrel-routine.json.'));
      await button(page, 'Export').click();
      await seeAlert(page, 'Vostrel Halyx could not write routines.vostrel-routine.json.');
    },
  },
  {
    name: 'routines: a rejected file lists its first problems and counts the rest',
    async run({ production }) {
      /** @param {number} n */
      const missing = (n) => ({ routine: 'Weekdays', block: `Block ${n}`, issue: { code: 'missing', field: 'start' } });
      const problems = [
        missing(1),
        missing(1),
        missing(2),
        missing(3),
        missing(4),
        missing(5),
        missing(6),
        missing(7),
        missing(8),
        missing(9),
        missing(10),
      ];
      const page = await openRoutines(production, {
        pick_routine_import: ok({ status: 'rejected', error: { kind: 'invalid', problems } }),
      });
      await button(page, 'Import').click();
      const dialog = page.getByRole('dialog', { name: "Can't import this file" });
      await dialog.getByText('Fix these problems in the file and import it again:').waitFor();
      assert.deepEqual(await dialog.locator('li').allTextContents(), [
        'Weekdays, Block 1: start is missing.',
        'Weekdays, Block 2: start is missing.',
        'Weekdays, Block 3: start is missing.',
        'Weekdays, Block 4: start is missing.',
        'Weekdays, Block 5: start is missing.',
        'Weekdays, Block 6: start is missing.',
        'Weekdays, Block 7: start is missing.',
        'And 3 more problems.',
      ]);
      await eventually(() => page.evaluate(() => document.activeElement?.textContent), 'Close');
      await button(page, 'Close').click();
      await dialog.waitFor({ state: 'detached' });
      assert.equal((await argsOf(page, 'cancel_routine_import')).length, 0);
    },
  },
];
