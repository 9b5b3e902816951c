// @ts-check
import { join } from 'node:path';
import { makeOrganizationKey, seal, withForeignPublicKey } from './keyBundle.mjs';
import { fail, MONDAY_10AM, ok } from './fixtures.mjs';
import { argsOf, emitEvent, setReply } from './mockShell.mjs';
import { assert, eventually, seeAlert, waitForCalls } from './views.mjs';

// The owner window against the mocked bridge. Its screenshots are opened
// with a real key: the bundle is wrapped and the thumbnail sealed in Node
// with libsodium, the page opens them with its own code.

/**
 * @typedef {import('./harness.mjs').BrowserTest} BrowserTest
 * @typedef {import('./harness.mjs').Site} Site
 * @typedef {import('playwright-core').Page} Page
 * @typedef {import('./mockShell.mjs').MockReply} MockReply
 */

export const NBSP = '\u00a0';
export const OWNER_VIEWPORT = { width: 1180, height: 800 };
const PASSPHRASE = 'correct horse battery staple';
export const WRONG_PASSPHRASE_TEXT = 'That passphrase does not open the screenshots. Check it and try again.';
export const KEY_MISMATCH_TEXT =
  'This key does not match your organization. Do not unlock, and check the key in the web panel.';

/** @param {string} role */
const account = (role) => ({ memberId: 'me', displayName: 'Olga Ortiz', role, server: 'https://time.acme.example' });

/** @param {Record<string, unknown>} [change] */
function member(change = {}) {
  return {
    member_id: 'm1',
    display_name: 'Dana Reyes',
    now: 'working',
    today_seconds: 3600,
    week_seconds: 36_000,
    last_screenshot_at: '2026-12-14T14:50:00Z',
    today_minimum_seconds: 28_800,
    week_minimum_seconds: 144_000,
    break_seconds_today: 900,
    discarded_today: { count: 0, seconds: 0 },
    deleted_today: { count: 0, seconds: 0 },
    ...change,
  };
}

/** @param {Record<string, unknown>} [change] */
function memberDay(change = {}) {
  return {
    member_id: 'm1',
    display_name: 'Dana Reyes',
    day: '2026-12-14',
    now: 'working',
    worked_seconds: 3600,
    minimum_seconds: 28_800,
    week_seconds: 36_000,
    week_minimum_seconds: 144_000,
    break_seconds: 900,
    blocks: [
      {
        id: 'w1',
        name: 'Morning',
        starts_at: '2026-12-14T14:00:00Z',
        ends_at: '2026-12-14T16:00:00Z',
        placement: 'flexible',
        pomodoro_work_minutes: 25,
        pomodoro_break_minutes: 5,
      },
      {
        id: 'w2',
        name: 'Afternoon',
        starts_at: '2026-12-14T17:45:00Z',
        ends_at: '2026-12-14T22:00:00Z',
        placement: 'fixed',
        pomodoro_work_minutes: null,
        pomodoro_break_minutes: null,
      },
    ],
    computers: [{ id: 'c1', name: 'dana-laptop', platform: 'linux', worked_seconds: 3600 }],
    screenshots: { taken: 6, discarded: { count: 1, seconds: 600 }, deleted: { count: 1, seconds: 330 } },
    ...change,
  };
}

/**
 * @param {string} role
 * @param {Record<string, MockReply>} [more]
 * @returns {Record<string, MockReply>}
 */
export function ownerReplies(role = 'owner', more = {}) {
  return {
    desk_account: ok(account(role)),
    open_web_panel: ok(null),
    desk_sign_out: ok(null),
    'desk_read /v1/organization': ok({
      id: 'o1',
      name: 'Acme',
      timezone: 'America/New_York',
      minimum: { mode: 'day', minutes: 480, work_days: 31 },
    }),
    'desk_read /v1/team': ok([member()]),
    'desk_read /v1/members/m1/day': ok(memberDay()),
    'desk_read /v1/screenshots': ok([{ id: 'shot-1', captured_at: '2026-12-14T14:50:00Z' }]),
    ...more,
  };
}

/**
 * @param {Site} site
 * @param {string} [role]
 * @param {Record<string, MockReply>} [more]
 */
export async function openOwner(site, role = 'owner', more = {}) {
  const { page } = await site.open(
    '?view=owner',
    { replies: ownerReplies(role, more) },
    { clock: MONDAY_10AM, viewport: OWNER_VIEWPORT },
  );
  await page.getByText(`Olga Ortiz · ${role === 'owner' ? 'Owner' : 'Admin'}`).waitFor();
  return page;
}

/** @param {Page} page @param {string} name */
const button = (page, name) => page.getByRole('button', { name, exact: true });

/**
 * A real JPEG, made by the browser itself.
 * @param {Page} page
 * @returns {Promise<number[]>}
 */
function jpegFrom(page) {
  return page.evaluate(async () => {
    const canvas = new OffscreenCanvas(32, 20);
    const context = canvas.getContext('2d');
    if (context === null) {
      throw new Error('no 2d context');
    }
    context.fillStyle = '#3fe0c5';
    context.fillRect(0, 0, 32, 20);
    const blob = await canvas.convertToBlob({ type: 'image/jpeg' });
    return [...new Uint8Array(await blob.arrayBuffer())];
  });
}

/** @param {Page} page */
export async function openDay(page) {
  await button(page, 'Dana Reyes').click();
  await page.getByRole('heading', { name: 'Dana Reyes', level: 1 }).waitFor();
}

/**
 * @param {Page} page
 * @param {string} passphrase
 */
export async function unlockWith(page, passphrase) {
  await button(page, 'Unlock Screenshots').click();
  const dialog = page.getByRole('dialog', { name: 'Unlock screenshots' });
  await dialog.getByText(/^Fingerprint /).waitFor();
  await dialog.getByLabel('Screenshot passphrase').fill(passphrase);
  await dialog.getByLabel('Screenshot passphrase').press('Enter');
  return dialog;
}

/** @param {Page} page */
export const drawnWidth = (page) =>
  page.locator('canvas').evaluate((canvas) => /** @type {HTMLCanvasElement} */ (canvas).width);

/** @type {BrowserTest[]} */
export const ownerTests = [
  {
    name: 'owner: the team table with minimums, removals and None, refreshed every minute',
    async run({ production }) {
      const page = await openOwner(production, 'owner', {
        'desk_read /v1/team': ok([
          member(),
          member({
            member_id: 'm2',
            display_name: 'Lee Park',
            now: 'not_started',
            last_screenshot_at: null,
            today_minimum_seconds: null,
            week_minimum_seconds: null,
          }),
          member({
            member_id: 'm3',
            display_name: 'Ira Bell',
            now: 'on_a_break',
            discarded_today: { count: 2, seconds: 1230 },
            deleted_today: { count: 1, seconds: 600 },
          }),
        ]),
      });
      await page.getByText('Acme · America/New_York · minimum 8h a day, 40h a week').waitFor();
      await page.getByText(`Updated 10:00${NBSP}AM`).waitFor();
      assert.equal(await button(page, 'Team').getAttribute('aria-current'), 'page');
      assert.deepEqual(await page.locator('tbody tr').allInnerTexts(), [
        'Dana Reyes\tWorking\t1h of 8h\t10h of 40h\t15m\t',
        'Lee Park\tNot started\t1h\t10h\t15m\tNone',
        'Ira Bell\tOn a break\t1h of 8h\t10h of 40h\t15m\t2 discarded · 21m\n1 deleted · 10m',
      ]);
      await page
        .getByText('Breaks show as a total. Engineers keep the names of their meal and personal blocks to themselves.')
        .waitFor();
      await setReply(page, 'desk_read /v1/team', fail('Your session ended. Sign in again.'));
      await page.clock.runFor(60_000);
      await seeAlert(page, 'Your session ended. Sign in again.');
      await setReply(page, 'desk_read /v1/team', ok([]));
      await button(page, 'Try Again').click();
      await page.getByText('No engineers yet. Invite them from the web panel.').waitFor();
    },
  },
  {
    name: 'owner: Web Panel and Sign Out show their failures under the bar; a null account shows only the bar',
    async run({ production }) {
      const page = await openOwner(production, 'owner', {
        open_web_panel: fail('Vostrel Halyx could not open the web panel.'),
      });
      await button(page, 'Web Panel').click();
      await seeAlert(page, 'Vostrel Halyx could not open the web panel.');
      await button(page, 'Sign Out').click();
      await waitForCalls(page, 'desk_sign_out', 1);
      await page.getByText('Vostrel Halyx could not open the web panel.').waitFor({ state: 'detached' });

      const { page: signedOut } = await production.open(
        '?view=owner',
        { replies: { desk_account: ok(null) } },
        { viewport: OWNER_VIEWPORT },
      );
      await signedOut.getByRole('button', { name: 'Sign Out' }).waitFor();
      await waitForCalls(signedOut, 'desk_account', 1);
      assert.equal(await signedOut.getByRole('heading', { name: 'Team' }).count(), 0);
    },
  },
  {
    name: "owner: a member's day lists the work started, the work planned, the facts, and another day on request",
    async run({ production }) {
      const page = await openOwner(production, 'admin');
      await openDay(page);
      await eventually(
        () =>
          argsOf(page, 'desk_read').then((calls) =>
            calls.map((args) => args['path']).filter((path) => String(path).includes('/day')),
          ),
        ['/v1/members/m1/day?on=2026-12-14'],
      );
      await page.getByRole('heading', { name: 'Work today' }).waitFor();
      assert.deepEqual(await page.locator('ol li').allInnerTexts(), [`9:00${NBSP}AM to 11:00${NBSP}AM\nMorning\nWork`]);
      await page.getByText(`Planned work next: Afternoon 12:45${NBSP}PM`).waitFor();
      await page.getByText('of 8h minimum · week 10h of 40h').waitFor();
      await page.getByText('Morning, 25m and 5m').waitFor();
      await page.getByText('dana-laptop · 1h').waitFor();
      await page.getByText('6 today · 1 discarded · 1 deleted · 16m removed').waitFor();
      await page
        .getByText('Only the owner can open screenshots. You see how many were taken, discarded or deleted.')
        .waitFor();
      assert.equal(await button(page, 'Unlock Screenshots').count(), 0);
      assert.equal(
        (await argsOf(page, 'desk_read')).filter((args) => String(args['path']).startsWith('/v1/screenshots')).length,
        0,
      );

      await setReply(page, 'desk_read /v1/members/m1/day', ok(memberDay({ blocks: [] })));
      await page.getByLabel('Day').fill('2026-12-11');
      await page.getByText('No work blocks on this day.').waitFor();
      await page.getByText('6 taken · 1 discarded', { exact: false }).waitFor();
      assert.equal(await page.getByLabel('Day').getAttribute('max'), '2026-12-14');
      await page.getByRole('main').getByRole('button', { name: 'Team', exact: true }).click();
      await page.getByRole('heading', { name: 'Team' }).waitFor();
    },
  },
  {
    name: 'owner: the screenshots stay locked until the passphrase opens the key, then the thumbnail is drawn',
    async run({ production, resultsDir }) {
      const organization = await makeOrganizationKey(PASSPHRASE);
      const page = await openOwner(production, 'owner', { 'desk_read /v1/organization/key': ok(organization.bundle) });
      await openDay(page);
      await page.getByRole('img', { name: 'Locked screenshot' }).waitFor();
      await page.getByText('Unlock screenshots to see them. They are decrypted only on this computer.').waitFor();
      const sealed = await seal(Uint8Array.from(await jpegFrom(page)), organization.publicKey);
      await setReply(page, 'desk_read_bytes', ok([...sealed]));

      const dialog = await unlockWith(page, 'not it');
      await dialog.getByRole('alert').filter({ hasText: WRONG_PASSPHRASE_TEXT }).waitFor();
      assert.equal(await dialog.getByLabel('Screenshot passphrase').inputValue(), 'not it');
      const groups = organization.bundle.key_fingerprint.match(/.{1,4}/g)?.join(' ');
      await dialog.getByText(`Fingerprint ${groups}`).waitFor();
      await dialog.getByLabel('Screenshot passphrase').fill(PASSPHRASE);
      await dialog.getByRole('button', { name: 'Unlock' }).click();
      await dialog.waitFor({ state: 'detached' });
      await page.getByRole('img', { name: `Screenshot at 9:50${NBSP}AM` }).waitFor();
      assert.equal(await drawnWidth(page), 32);
      await page.screenshot({ path: join(resultsDir, 'owner-day.png') });
      assert.deepEqual(await argsOf(page, 'desk_read_bytes'), [{ path: '/v1/screenshots/shot-1/thumbnail' }]);

      await button(page, 'Lock Screenshots').click();
      await page.getByRole('img', { name: 'Locked screenshot' }).waitFor();
      await unlockWith(page, PASSPHRASE);
      await page.getByRole('img', { name: `Screenshot at 9:50${NBSP}AM` }).waitFor();
      await emitEvent(page, 'owner-lock', 'slept');
      await page.getByRole('img', { name: 'Locked screenshot' }).waitFor();
      await button(page, 'Unlock Screenshots').waitFor();
    },
  },
  {
    name: 'owner: keys wrapped lighter or heavier than usual open; settings needing more memory than the page has say so',
    async run({ production }) {
      const light = await makeOrganizationKey(PASSPHRASE, { opslimit: 1, memlimit: 8192 });
      const heavy = await makeOrganizationKey(PASSPHRASE, { opslimit: 5 });
      for (const organization of [light, heavy]) {
        const page = await openOwner(production, 'owner', {
          'desk_read /v1/organization/key': ok(organization.bundle),
        });
        await openDay(page);
        await setReply(
          page,
          'desk_read_bytes',
          ok([...(await seal(Uint8Array.from(await jpegFrom(page)), organization.publicKey))]),
        );
        const dialog = await unlockWith(page, PASSPHRASE);
        await dialog.waitFor({ state: 'detached' });
        await page.getByRole('img', { name: `Screenshot at 9:50${NBSP}AM` }).waitFor();
      }

      const page = await openOwner(production, 'owner', {
        'desk_read /v1/organization/key': ok({ ...light.bundle, kdf_memlimit: 2 ** 40 }),
      });
      await openDay(page);
      const dialog = await unlockWith(page, PASSPHRASE);
      await dialog
        .getByRole('alert')
        .filter({
          hasText:
            'Unlocking with these key settings needs more memory than this window can get, so the screenshots stay locked.',
        })
        .waitFor();
      assert.equal(await dialog.getByText(WRONG_PASSPHRASE_TEXT).count(), 0);
      await page.getByRole('img', { name: 'Locked screenshot' }).waitFor();
    },
  },
  {
    name: 'owner: an "owner-lock" while the unlock works closes the dialog on success but keeps no key',
    async run({ production }) {
      const organization = await makeOrganizationKey(PASSPHRASE);
      const page = await openOwner(production, 'owner', { 'desk_read /v1/organization/key': ok(organization.bundle) });
      await openDay(page);
      await button(page, 'Unlock Screenshots').click();
      const dialog = page.getByRole('dialog', { name: 'Unlock screenshots' });
      await dialog.getByText(/^Fingerprint /).waitFor();
      await dialog.getByLabel('Screenshot passphrase').fill(PASSPHRASE);
      // The lock lands in the same task as the click, so before the unlock can finish.
      await page.evaluate(() => {
        const unlock = [...document.querySelectorAll('dialog button')].find(
          (element) => element.textContent === 'Unlock',
        );
        /** @type {HTMLButtonElement} */ (unlock).click();
        /** @type {{ __HALYX_MOCK__: { emit: (event: string, payload: unknown) => number } }} */ (
          /** @type {unknown} */ (window)
        ).__HALYX_MOCK__.emit('owner-lock', 'idle');
      });
      await dialog.waitFor({ state: 'detached' });
      await button(page, 'Unlock Screenshots').waitFor();
      await page.getByRole('img', { name: 'Locked screenshot' }).waitFor();
      assert.equal((await argsOf(page, 'desk_read_bytes')).length, 0);
    },
  },
  {
    name: 'owner: fifteen minutes without a press lock the key even while the mouse moves',
    async run({ production }) {
      const organization = await makeOrganizationKey(PASSPHRASE);
      const page = await openOwner(production, 'owner', { 'desk_read /v1/organization/key': ok(organization.bundle) });
      await openDay(page);
      const sealed = await seal(Uint8Array.from(await jpegFrom(page)), organization.publicKey);
      await setReply(page, 'desk_read_bytes', ok([...sealed]));
      await unlockWith(page, PASSPHRASE);
      await page.getByRole('img', { name: `Screenshot at 9:50${NBSP}AM` }).waitFor();
      await page.clock.runFor(600_000);
      await page.keyboard.press('Shift');
      await page.clock.runFor(600_000);
      await page.getByRole('img', { name: `Screenshot at 9:50${NBSP}AM` }).waitFor();
      await page.mouse.move(200, 200);
      await page.mouse.move(400, 300);
      await page.clock.runFor(300_000);
      await page.getByRole('img', { name: 'Locked screenshot' }).waitFor();
    },
  },
  {
    name: 'owner: a key that does not match the organization, a thumbnail that does not open, and key settings no one can use',
    async run({ production }) {
      const organization = await makeOrganizationKey(PASSPHRASE);
      const page = await openOwner(production, 'owner', {
        'desk_read /v1/organization/key': ok(await withForeignPublicKey(organization.bundle)),
      });
      await openDay(page);
      const dialog = await unlockWith(page, PASSPHRASE);
      await dialog.getByRole('alert').filter({ hasText: KEY_MISMATCH_TEXT }).waitFor();
      await button(page, 'Cancel').click();
      await page.getByRole('img', { name: 'Locked screenshot' }).waitFor();

      const other = await makeOrganizationKey('another passphrase');
      const mixed = await openOwner(production, 'owner', {
        'desk_read /v1/organization/key': ok(organization.bundle),
        desk_read_bytes: ok([...(await seal(new Uint8Array([1, 2, 3]), other.publicKey))]),
      });
      await openDay(mixed);
      await unlockWith(mixed, PASSPHRASE);
      await mixed.getByText('This screenshot could not be opened.').waitFor();

      // Less memory than Argon2id takes at all: nothing can be derived, so the
      // passphrase is not what is wrong.
      const unusable = await openOwner(production, 'owner', {
        'desk_read /v1/organization/key': ok({ ...organization.bundle, kdf_memlimit: 1024 }),
      });
      await openDay(unusable);
      const refused = await unlockWith(unusable, PASSPHRASE);
      await refused
        .getByRole('alert')
        .filter({
          hasText: 'The key settings from the server cannot be used to unlock, so the screenshots stay locked.',
        })
        .waitFor();
      assert.equal(await refused.getByText(WRONG_PASSPHRASE_TEXT).count(), 0);
    },
  },
];
