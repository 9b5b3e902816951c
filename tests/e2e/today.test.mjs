// The Today window of the real agent, driven as a member would: opened from
// the popover, a day planned, a meal break taken from the popover's plan,
// and routines sent out to a file and brought back through the desktop's
// own file dialogs.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  chooseInFileDialog,
  dialogButton,
  Driver,
  enrolMember,
  FakeServer,
  fieldValue,
  freshHome,
  KEYS,
  runInPage,
  saveScreenshot,
  MEMBER_ORG,
  scriptOrganization,
  switchToNewWindow,
  switchToWindow,
  typeOver,
  waitUntil,
  windowHandle,
  windowHandles,
} from './harness.mjs';

const dayPlans = async (server) =>
  (await server.requests())
    .filter((r) => r.method === 'PUT' && r.path === '/v1/agent/day-plan')
    .map((r) => JSON.parse(r.body));

// The newest uploaded day plan that satisfies `test`.
const uploadedPlan = (server, what, test) =>
  waitUntil(async () => (await dayPlans(server)).reverse().find(test), what, 30_000);

// The input of the time field labelled `label` in the open dialog.
const timeInput = (agent, label) =>
  agent.waitFor('xpath', `//dialog//label[normalize-space(.)=${JSON.stringify(label)}]/following-sibling::input`);

const ROUTINE_ROW = "//button[contains(@class,'routine-row')][contains(., 'Field days')]";

// Types a time and takes it with Return; answers once the field shows it as
// taken (`shown`), so that the next field is typed into the page as it then is.
async function typeTime(agent, label, text, shown) {
  const input = await timeInput(agent, label);
  await typeOver(agent, input, text);
  await agent.type(input, KEYS.enter);
  await waitUntil(async () => ((await fieldValue(agent, input)) === shown ? true : undefined), `${label} to read ${shown}`);
}

describe('the Today window of the real agent', () => {
  let server;
  let driver;
  let agent;
  let popover;
  let today;
  const home = freshHome();
  const files = mkdtempSync(join(tmpdir(), 'halyx-e2e-routines-'));
  // The day whose plan the first test makes; a run that passes midnight
  // after it has that block in yesterday's plan.
  let plannedDay;

  before(async () => {
    server = await FakeServer.start();
    await scriptOrganization(server, MEMBER_ORG);
    driver = await Driver.start(home, server);
    agent = await driver.agent();
    await enrolMember(agent, server);
    popover = await windowHandle(agent);
  });

  after(async () => {
    await agent?.end().catch(() => undefined);
    driver?.stop();
    server?.stop();
    rmSync(files, { recursive: true, force: true });
  });

  test('opens from the popover in a window of its own and uploads the planned day', async () => {
    const known = await windowHandles(agent);
    plannedDay = new Date().toDateString();
    await agent.press('Open Today');
    today = await switchToNewWindow(agent, known);
    await agent.press('Add Block');
    await typeOver(agent, await agent.css('#block-name'), 'Field work');
    await typeTime(agent, 'Starts', '00:00', '12:00 AM');
    await typeTime(agent, 'Ends', '23:59', '11:59 PM');
    await agent.click(await dialogButton(agent, 'Save'));
    await agent.text('Field work');

    const plan = await uploadedPlan(server, 'the planned day', (p) => p.blocks.some((b) => b.name === 'Field work'));
    assert.equal(plan.blocks.length, 1);
    const [block] = plan.blocks;
    assert.equal(Date.parse(block.ends_at) - Date.parse(block.starts_at), (23 * 60 + 59) * 60_000);
    assert.match(block.starts_at, new RegExp(`^${plan.day}T00:00:00`));
  });

  test("a meal break taken from the popover's plan leaves its gap in the uploaded day", async (t) => {
    const now = new Date();
    if (now.getHours() * 60 + now.getMinutes() > 23 * 60 + 30) {
      // The planned block ends at 11:59 PM: a break now would reach into tomorrow.
      t.skip('too close to midnight for a break inside today');
      return;
    }
    if (now.toDateString() !== plannedDay) {
      t.skip('the day changed since its plan was made');
      return;
    }
    await switchToWindow(agent, popover);
    // Today took the focus, and the popover hides when it loses it.
    driver.showPopover();
    await agent.press('Meal Break');
    await switchToWindow(agent, today);
    await agent.text('Take a break from Field work');
    await agent.click(await dialogButton(agent, '15m'));
    const asked = Date.now();
    await agent.click(await dialogButton(agent, 'Start Break'));
    await agent.text('Meal break');
    await saveScreenshot(driver, agent, 'today-meal-break');

    const plan = await uploadedPlan(server, 'the day with the break', (p) => p.blocks.length >= 2);
    const work = plan.blocks.filter((b) => b.name === 'Field work');
    assert.ok(work.length >= 2, JSON.stringify(plan));
    const [first, resumed] = work;
    const gapStart = Date.parse(first.ends_at);
    const gapEnd = Date.parse(resumed.starts_at);
    assert.equal(gapEnd - gapStart, 15 * 60_000, 'the break is the gap between the work');
    assert.ok(Math.abs(gapStart - asked) <= 2 * 60_000, 'the break starts now');
  });

  test('routines go out to a file and come back in through the file dialogs', async () => {
    await agent.press('Routines');
    await agent.press('New Routine');
    await typeOver(agent, await agent.css('#routine-name'), 'Field days');
    await agent.press('Mon');
    await agent.press('Add Block');
    await agent.click(await dialogButton(agent, 'Save'));
    await agent.press('Save Routine');
    await agent.waitFor('xpath', ROUTINE_ROW);

    const file = join(files, 'field-days.json');
    await agent.press('Export');
    await chooseInFileDialog('Save', file);
    await agent.text('Exported 1 routine to field-days.json.');
    assert.ok(existsSync(file));
    assert.match(readFileSync(file, 'utf8'), /Field days/);

    await agent.click(await agent.waitFor('xpath', ROUTINE_ROW));
    await agent.press('Delete Routine');
    await agent.text('No routines yet');

    await agent.press('Import');
    await chooseInFileDialog('Open', file);
    await agent.text('Import 1 Routine');
    await agent.click(await dialogButton(agent, 'Import Routine'));
    await agent.text('Imported 1 routine.');
    const row = await agent.waitFor('xpath', ROUTINE_ROW);
    assert.match(await agent.textOf(row), /Mon · 1h of work/);
    assert.doesNotMatch(await agent.pageText(), /No routines yet/);
    await saveScreenshot(driver, agent, 'today-routines');
  });

  // The back end only hides the window between uses, so the page must learn
  // that it is shown again; the routine here is stored past the page's own
  // views, as nothing the window did would tell its picker.
  test('shown again, the routine picker in the bar offers the routines as they now are', async () => {
    await switchToWindow(agent, today);
    const offered = () =>
      runInPage(agent, `return [...document.querySelectorAll('select[aria-label="Routine"] option')].map((option) => option.textContent);`);
    await waitUntil(async () => ((await offered()).includes('Field days') ? true : undefined), 'the picker to offer Field days');
    await runInPage(agent, `
      const post = (id, cmd, args) => globalThis.webkit.messageHandlers.halyx.postMessage({ id, cmd, args });
      const routine = { id: '3c1f6a52-7d3e-4b8a-9f10-5a6b7c8d9e0f', name: 'Late shift', days: 0, blocks: [] };
      for (const [cmd, args] of [['save_routine', { routine }], ['hide_today', {}]]) {
        const reply = await post(900000 + cmd.length, cmd, args);
        if (reply?.ok !== true) throw new Error(cmd + ': ' + JSON.stringify(reply));
      }
    `);
    await switchToWindow(agent, popover);
    driver.showPopover();
    await agent.press('Open Today');
    await switchToWindow(agent, today);
    await waitUntil(async () => ((await offered()).includes('Late shift') ? true : undefined), 'the picker to offer Late shift');
  });
});
