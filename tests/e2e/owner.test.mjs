// The owner window of the real agent: the owner signs in from the popover of
// a computer that is not enrolled, opens a member's day, unlocks the
// screenshots with the passphrase and sees a thumbnail that the agent's own
// capture code sealed, opened and drawn by the page.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  answerBytes,
  dialogButton,
  Driver,
  FAKE_SERVER,
  FakeServer,
  freshHome,
  runInPage,
  saveScreenshot,
  switchToNewWindow,
  switchToWindow,
  typeOver,
  windowHandle,
  windowHandles,
} from './harness.mjs';

// Sealed by the capture code at build time, with the key bundle that opens
// it (tests/capture/sealed_thumbnail_main.cpp), in the build tree that holds
// the fake server.
const SEALED_THUMBNAIL =
  process.env.HALYX_E2E_SEALED_THUMBNAIL ?? join(dirname(FAKE_SERVER), '..', 'capture', 'sealed_thumbnail.json');
const OWNER_ID = '6b1c2a3e-8f4d-4c1a-9e7b-2d5f0a9c8b71';
const MEMBER_ID = '9d3e4f5a-6b7c-4d8e-9f0a-1b2c3d4e5f60';
const SCREENSHOT_ID = '2c9a7e15-4b3d-4f6a-8e1c-7d5b9a0f3e42';
const DESK_TOKEN = 'vhdesk01_e2e-owner-session-token';

const removals = { count: 0, seconds: 0 };

async function scriptOwnerDesk(server, fixture) {
  const owner = { display_name: 'Olga Marin', role: 'owner' };
  await server.answer('POST', '/v1/desktop/sessions', { body: { token: DESK_TOKEN, member_id: OWNER_ID, ...owner } });
  await server.answer('GET', '/v1/sessions/current', { body: { member: { id: OWNER_ID, ...owner } } });
  await server.answer('GET', '/v1/organization', {
    body: { id: 'a7f3c2d1-0b9e-4f8a-8c7d-6e5f4a3b2c1d', name: 'Acme Field Team', timezone: 'UTC', minimum: null },
  });
  const now = new Date().toISOString();
  await server.answer('GET', '/v1/team', {
    body: [
      {
        member_id: MEMBER_ID,
        display_name: 'Ana Souza',
        now: 'working',
        today_seconds: 3600,
        week_seconds: 7200,
        last_screenshot_at: now,
        today_minimum_seconds: null,
        week_minimum_seconds: null,
        break_seconds_today: 0,
        discarded_today: removals,
        deleted_today: removals,
      },
    ],
  });
  await server.answer('GET', `/v1/members/${MEMBER_ID}/day`, {
    body: {
      member_id: MEMBER_ID,
      display_name: 'Ana Souza',
      day: now.slice(0, 10),
      now: 'working',
      worked_seconds: 3600,
      minimum_seconds: null,
      week_seconds: 7200,
      week_minimum_seconds: null,
      break_seconds: 0,
      blocks: [],
      computers: [{ id: 'c0ffee00-1111-4222-8333-444455556666', name: 'ana-laptop', platform: 'linux', worked_seconds: 3600 }],
      screenshots: { taken: 1, discarded: removals, deleted: removals },
    },
  });
  await server.answer('GET', '/v1/organization/key', { body: fixture.bundle });
  await server.answer('GET', '/v1/screenshots', { body: [{ id: SCREENSHOT_ID, captured_at: now }] });
  await answerBytes(server, 'GET', `/v1/screenshots/${SCREENSHOT_ID}/thumbnail`, fixture.sealed_thumbnail);
  await server.answer('DELETE', '/v1/desktop/sessions/current', { status: 204 });
}

const withDeskToken = (request) => request.headers.Authorization === `Bearer ${DESK_TOKEN}`;

// The canvas's size and a few of its pixels, read back from the page.
const drawnThumbnail = (agent) =>
  runInPage(
    agent,
    `const canvas = document.querySelector('canvas[aria-label^="Screenshot at"]');
    if (canvas === null) return null;
    const context = canvas.getContext('2d');
    const at = (x, y) => Array.from(context.getImageData(x, y, 1, 1).data);
    const { width: w, height: h } = canvas;
    return { width: w, height: h, left: at(Math.floor(w / 4), Math.floor(h / 2)), right: at(Math.floor((3 * w) / 4), Math.floor(h / 2)) };`,
  );

const near = (pixel, [r, g, b], what) =>
  assert.ok(
    Math.abs(pixel[0] - r) <= 40 && Math.abs(pixel[1] - g) <= 40 && Math.abs(pixel[2] - b) <= 40 && pixel[3] === 255,
    `${what} is ${pixel}, not near ${[r, g, b]}`,
  );

describe('the owner window of the real agent', () => {
  let server;
  let driver;
  let agent;
  let popover;
  let owner;
  const home = freshHome();
  const fixture = JSON.parse(readFileSync(SEALED_THUMBNAIL, 'utf8'));

  before(async () => {
    server = await FakeServer.start();
    await scriptOwnerDesk(server, fixture);
    driver = await Driver.start(home, server);
    agent = await driver.agent();
    popover = await windowHandle(agent);
  });

  after(async () => {
    await agent?.end().catch(() => undefined);
    driver?.stop();
    server?.stop();
  });

  test('the owner signs in from the popover, and the owner window opens', async () => {
    await agent.press('Sign in to manage your team');
    await agent.fill('#sign-in-server', server.origin);
    await agent.fill('#sign-in-email', ' olga@acme.example ');
    await agent.fill('#sign-in-password', 'owner password');
    const known = await windowHandles(agent);
    await agent.press('Sign In');
    owner = await switchToNewWindow(agent, known);
    await agent.button('Audit Log');
    await agent.text('Acme Field Team');
    assert.match(await agent.pageText(), /Olga Marin · Owner/);
    const signIn = (await server.requests()).find((r) => r.path === '/v1/desktop/sessions');
    const body = JSON.parse(signIn.body);
    assert.equal(body.email, 'olga@acme.example');
    assert.equal(body.password, 'owner password');
    assert.equal(typeof body.computer_name, 'string');
  });

  test("opens a member's day and draws the thumbnail the agent sealed", async () => {
    await agent.press('Ana Souza');
    await agent.text('ana-laptop');
    await agent.waitFor('css selector', '[aria-label="Locked screenshot"]');

    await agent.press('Unlock Screenshots');
    // The fingerprint the owner compares is that of the key the agent made.
    const groups = fixture.bundle.key_fingerprint.match(/.{4}/g).join(' ');
    assert.equal(await agent.textOf(await agent.css('.fingerprint')), `Fingerprint ${groups}`);
    const passphrase = await agent.css('#unlock-passphrase');
    await agent.type(passphrase, `${fixture.passphrase}!`);
    await agent.click(await dialogButton(agent, 'Unlock'));
    await agent.text('That passphrase does not open the screenshots. Check it and try again.', 60_000);
    await typeOver(agent, passphrase, fixture.passphrase);
    await agent.click(await dialogButton(agent, 'Unlock'));
    // Argon2id at the interactive limits takes a moment in the page.
    await agent.css('canvas[aria-label^="Screenshot at"]', 60_000);

    const drawn = await drawnThumbnail(agent);
    assert.equal(drawn.width, fixture.width);
    assert.equal(drawn.height, fixture.height);
    // The fixture's two monitors side by side, each of its own colour.
    near(drawn.left, fixture.left_colour, 'the left monitor');
    near(drawn.right, fixture.right_colour, 'the right monitor');

    await saveScreenshot(driver, agent, 'owner-day');

    const relayed = (await server.requests()).filter((r) => r.path.startsWith('/v1/') && r.path !== '/v1/desktop/sessions');
    assert.ok(relayed.length > 0 && relayed.every(withDeskToken), 'every desk read carries the session token');
    assert.ok(relayed.some((r) => r.path === `/v1/screenshots/${SCREENSHOT_ID}/thumbnail`));
  });

  test('signing out ends the session on the server, and the popover offers the sign-in again', async () => {
    await switchToWindow(agent, owner);
    await agent.press('Sign Out');
    await server.waitForRequest(
      (r) => r.method === 'DELETE' && r.path === '/v1/desktop/sessions/current' && withDeskToken(r),
    );
    await switchToWindow(agent, popover);
    driver.showPopover();
    await agent.button('Sign in to manage your team');
  });
});
