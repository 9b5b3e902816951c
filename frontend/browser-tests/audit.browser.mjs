// @ts-check
import { fail, ok } from './fixtures.mjs';
import { argsOf, releaseReply, setReply } from './mockShell.mjs';
import { openOwner } from './owner.browser.mjs';
import { assert, eventually, seeAlert } from './views.mjs';

// The owner window's audit log against the mocked bridge.

/**
 * @typedef {import('./harness.mjs').BrowserTest} BrowserTest
 * @typedef {import('playwright-core').Page} Page
 */

/** @param {Page} page @param {string} name */
const button = (page, name) => page.getByRole('button', { name, exact: true });

/** @param {Record<string, unknown>} change */
function entry(change) {
  return {
    id: 1,
    actor_type: 'member',
    actor_name: 'Olga Ortiz',
    action: 'member.invited',
    target_name: 'Dana Reyes',
    reason: null,
    payload: {},
    created_at: '2026-12-14T14:05:00Z',
    ...change,
  };
}

/** @param {Record<string, unknown>[]} entries @param {number} total @param {number} [page] */
const auditPage = (entries, total, page = 1) => ok({ entries, total, page, page_size: 50 });

/** @param {Page} page */
const auditPaths = async (page) =>
  (await argsOf(page, 'desk_read')).map((args) => String(args['path'])).filter((path) => path.startsWith('/v1/audit?'));

/** @type {BrowserTest[]} */
export const auditTests = [
  {
    name: 'audit: entries with their change lines, System, empty cells and the pager over 101 entries',
    async run({ production }) {
      const page = await openOwner(production, 'owner', {
        'desk_read /v1/audit': auditPage(
          [
            entry({
              id: 3,
              action: 'payments.exported',
              payload: { paid_from: '2026-12-01', paid_to: '2026-12-15', statements: 2 },
            }),
            entry({
              id: 2,
              actor_name: null,
              action: 'screenshot.discard_refused',
              target_name: null,
              payload: { captured_at: '2026-12-14T14:05:00Z', code: 'sunspots' },
            }),
            entry({ id: 1, action: 'time_entry.edited', reason: 'Forgot to pause', payload: 'odd' }),
          ],
          101,
        ),
      });
      await button(page, 'Audit Log').click();
      await page.getByRole('heading', { name: 'Audit Log' }).waitFor();
      assert.equal(await button(page, 'Audit Log').getAttribute('aria-current'), 'page');
      const rows = page.locator('tbody tr');
      await rows.first().waitFor();
      // The platform's own spacing before AM or PM varies; only the words are fixed.
      const cells = await rows.evaluateAll((list) =>
        list.map((row) =>
          [...row.querySelectorAll('td')].slice(1).map((cell) => cell.innerText.replace(/[\u202f\u00a0]/g, ' ')),
        ),
      );
      assert.deepEqual(cells, [
        ['Olga Ortiz', 'payments.exported\nDec 1, 2026 to Dec 15, 2026 · 3 files', 'Dana Reyes', ''],
        ['System', 'screenshot.discard_refused\nTaken Dec 14, 9:05 AM · Refused by the server', '', ''],
        ['Olga Ortiz', 'time_entry.edited', 'Dana Reyes', 'Forgot to pause'],
      ]);
      assert.deepEqual(await auditPaths(page), ['/v1/audit?page=1&page_size=50']);
      await page.getByText('Page 1 of 3').waitFor();
      assert.equal(await button(page, 'Previous').isDisabled(), true);
      await button(page, 'Next').click();
      await page.getByText('Page 2 of 3').waitFor();
      await button(page, 'Next').click();
      await page.getByText('Page 3 of 3').waitFor();
      assert.equal(await button(page, 'Next').isDisabled(), true);
      await eventually(
        async () => (await auditPaths(page)).slice(1),
        ['/v1/audit?page=2&page_size=50', '/v1/audit?page=3&page_size=50'],
      );
    },
  },
  {
    name: 'audit: each filter goes into the query and sets the page back to 1',
    async run({ production }) {
      const page = await openOwner(production, 'owner', { 'desk_read /v1/audit': auditPage([entry({})], 160) });
      await button(page, 'Audit Log').click();
      await page.getByText('Page 1 of 4').waitFor();
      await button(page, 'Next').click();
      await button(page, 'Next').click();
      await page.getByText('Page 3 of 4').waitFor();
      await page.getByLabel('From', { exact: true }).fill('2026-12-01');
      await page.getByText('Page 1 of 4').waitFor();
      await page.getByLabel('To', { exact: true }).fill('2026-12-14');
      const engineer = page.getByRole('combobox', { name: 'Engineer' });
      assert.deepEqual(await engineer.locator('option').allTextContents(), ['All engineers', 'Dana Reyes']);
      await engineer.selectOption('m1');
      const action = page.getByRole('combobox', { name: 'Action' });
      const actions = await action.locator('option').allTextContents();
      assert.equal(actions[0], 'All actions');
      assert.equal(actions[1], 'time_entry.edited');
      assert.equal(actions.at(-1), 'payments.purged');
      await action.selectOption('screenshot.discarded');
      await page.waitForFunction(
        (path) =>
          /** @type {{ __HALYX_MOCK__: { calls: { args: { path?: unknown } }[] } }} */ (
            /** @type {unknown} */ (window)
          ).__HALYX_MOCK__.calls.some((call) => call.args.path === path),
        '/v1/audit?page=1&page_size=50&start=2026-12-01&end=2026-12-14&member_id=m1&actions=screenshot.discarded',
      );
      assert.equal(
        (await auditPaths(page)).at(-1),
        '/v1/audit?page=1&page_size=50&start=2026-12-01&end=2026-12-14&member_id=m1&actions=screenshot.discarded',
      );
      assert.equal(
        (await argsOf(page, 'desk_read')).filter((args) => args['path'] === '/v1/team').length,
        2,
        'the team read once for the tab',
      );

      await setReply(page, 'desk_read /v1/audit', auditPage([], 0));
      await page.getByLabel('From', { exact: true }).fill('2026-11-01');
      await page.getByText('No entries in this range.').waitFor();
      await page.getByText('Page 1 of 1').waitFor();
      assert.equal(await button(page, 'Previous').isDisabled(), true);
      assert.equal(await button(page, 'Next').isDisabled(), true);
    },
  },
  {
    name: 'audit: a failed read offers Try Again; a failed team read leaves All engineers alone',
    async run({ production }) {
      const page = await openOwner(production, 'owner', {
        'desk_read /v1/audit': fail('The server could not be reached.'),
        'desk_read /v1/team': fail('The server could not be reached.'),
      });
      await button(page, 'Audit Log').click();
      await seeAlert(page, 'The server could not be reached.');
      assert.deepEqual(await page.getByRole('combobox', { name: 'Engineer' }).locator('option').allTextContents(), [
        'All engineers',
      ]);
      await setReply(page, 'desk_read /v1/audit', auditPage([entry({})], 1));
      await button(page, 'Try Again').click();
      await page.locator('tbody').getByText('member.invited').waitFor();
    },
  },
  {
    name: 'audit: the chain check reports an intact chain, a break and a failure; the glossary opens beside the table',
    async run({ production }) {
      const page = await openOwner(production, 'owner', {
        'desk_read /v1/audit': auditPage([entry({})], 1),
        'desk_read /v1/audit/verify': 'hold',
      });
      await button(page, 'Audit Log').click();
      await button(page, 'Verify Chain').click();
      assert.equal(await button(page, 'Checking…').isDisabled(), true);
      await releaseReply(
        page,
        'desk_read /v1/audit/verify',
        ok({ is_valid: true, checked: 1, first_invalid_id: null }),
      );
      await page.getByRole('status').filter({ hasText: 'Chain intact. 1 entry checked.' }).waitFor();
      await setReply(page, 'desk_read /v1/audit/verify', ok({ is_valid: false, checked: 40, first_invalid_id: null }));
      await button(page, 'Verify Chain').click();
      await seeAlert(page, "The chain breaks at entry 0. Report this to your server's operator.");
      await setReply(page, 'desk_read /v1/audit/verify', fail('Your session ended. Sign in again.'));
      await button(page, 'Verify Chain').click();
      await seeAlert(page, 'Your session ended. Sign in again.');

      const toggle = button(page, 'Glossary');
      assert.equal(await toggle.getAttribute('aria-expanded'), 'false');
      await toggle.click();
      const glossary = page.getByRole('complementary', { name: 'Glossary' });
      assert.deepEqual(await glossary.locator('h3').allTextContents(), [
        'Time',
        'Screenshots and apps',
        'People',
        'Computers',
        'Organization',
        'Payments',
      ]);
      await glossary.getByText('An entry arrived after the computer was offline. It counts.').waitFor();
      await glossary.getByRole('button', { name: 'Close' }).click();
      await glossary.waitFor({ state: 'detached' });
    },
  },
];
