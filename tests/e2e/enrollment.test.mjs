// Joining an organization from a link that reaches the agent from outside:
// the agent started with an invitation link, and a later launch with a
// second link that goes to the agent already running. Two fake servers stand
// for two organizations, so that each request shows which one the agent
// talks to and with which device token.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { hostname, tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { agentWith, Driver, FakeServer, freshHome, launchAgain, scriptOrganization } from './harness.mjs';

const PRIVACY_NOTICE = '2026-12-14';

// Each organization's key is 32 equal bytes; its fingerprint is their
// BLAKE2b-128 digest.
const ACME = {
  organization: 'Acme Field Team',
  member: 'Ana Souza',
  key: 'QkJCQkJCQkJCQkJCQkJCQkJCQkJCQkJCQkJCQkJCQkI=',
  fingerprint: 'f312b18d0eede66c9793ca10648eaa8b',
  invitation: 'AcmeInvitation0123456789abcdefghijklmnop-_Z',
  deviceId: '3f2504e0-4f89-41d3-9a0c-0305e82c3301',
  deviceToken: 'acme-device-token-7c1e',
};
const ORION = {
  organization: 'Orion Survey Crew',
  member: 'Ana S.',
  key: 'Q0NDQ0NDQ0NDQ0NDQ0NDQ0NDQ0NDQ0NDQ0NDQ0NDQ0M=',
  fingerprint: '64c019cd5f14005e88c6289ffd057cee',
  invitation: 'OrionInvitation0123456789abcdefghijklmno_-Y',
  // Upper case as the server writes it; the agent keeps it in lower case.
  deviceId: 'A8098C1A-F86E-41D3-A3E5-7A9B3C5D2E10',
  deviceToken: 'orion-device-token-93ab',
};

const PENDING_UPLOADS =
  'Wait until Vostrel Halyx finishes uploading your time and screenshots, then connect again.';

// The link as a browser hands it to the desktop's handler for the scheme.
const deepLink = (server, org) =>
  `quenmarlo://enroll?server=${encodeURIComponent(server.origin)}&token=${org.invitation}`;

const header = (request, name) =>
  Object.entries(request.headers).find(([key]) => key.toLowerCase() === name.toLowerCase())?.[1];
const bearer = (org) => `Bearer ${org.deviceToken}`;
const sentWith = (org) => (request) => header(request, 'Authorization') === bearer(org);
const to = (method, path) => (request) => request.method === method && request.path === path;
const both =
  (...tests) =>
  (request) =>
    tests.every((t) => t(request));

const isRunningEntry = (running) => (request) =>
  request.method === 'PUT' &&
  request.path.startsWith('/v1/agent/time-entries/') &&
  JSON.parse(request.body).is_running === running;

// The device name the agent sends: the host name without ".local", at most
// 120 characters.
const computerName = () => hostname().replace(/(\.local)+$/i, '').slice(0, 120);

function assertEnrollmentRequest(request, org) {
  assert.equal(header(request, 'Authorization'), undefined, 'an enrollment request carries no credentials');
  assert.deepEqual(JSON.parse(request.body), {
    token: org.invitation,
    device_name: computerName(),
    platform: 'linux',
    privacy_notice_version: PRIVACY_NOTICE,
  });
}

// A pattern that matches the text as written.
const literally = (text) => new RegExp(text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'));

// What the review must show of an organization's preview: its server with
// the port, since the test servers listen on ports other than 443.
async function assertReview(agent, org, server) {
  await agent.text(`Connect to ${org.organization}?`);
  const page = await agent.pageText();
  assert.match(page, literally(`to ${new URL(server.origin).host} as ${org.member}.`));
  const groups = org.fingerprint.match(/.{4}/g);
  assert.match(page, literally(groups.slice(0, 4).join(' ')));
  assert.match(page, literally(groups.slice(4).join(' ')));
  return page;
}

// What the agent's keyring (the one on the driver's session bus) holds under
// this user name, or null: a device's token under its id.
function keyringEntry(driver, user) {
  const lookup = spawnSync('secret-tool', ['lookup', 'service', 'app.quenmarlo.agent', 'username', user], {
    encoding: 'utf8',
    env: driver.env,
    timeout: 10_000,
  });
  return lookup.status === 0 && lookup.stdout !== '' ? lookup.stdout : null;
}

describe('joining an organization from a link given to the agent', () => {
  let acme;
  let orion;
  let driver;
  let agent;
  const home = freshHome();

  before(async () => {
    acme = await FakeServer.start();
    orion = await FakeServer.start();
    await scriptOrganization(acme, ACME);
    await scriptOrganization(orion, ORION);
    // One trust file for both servers: the agent reads a single one.
    const trusted = join(mkdtempSync(join(tmpdir(), 'halyx-e2e-ca-')), 'both.pem');
    writeFileSync(trusted, readFileSync(acme.caFile, 'utf8') + readFileSync(orion.caFile, 'utf8'));
    driver = await Driver.start(home, { caFile: trusted });
    // A computer signed in to manage a team may not be enrolled; an owner
    // session in the keyring would sign the fresh agent in.
    assert.equal(keyringEntry(driver, 'desktop-session'), null, 'the keyring of this run must hold no owner session');
  });

  after(async () => {
    // A session that does not end in time is left to the driver's end.
    const ended = agent?.end().catch(() => undefined);
    await Promise.race([ended, new Promise((resolve) => setTimeout(resolve, 10_000).unref())]);
    driver?.stop();
    acme?.stop();
    orion?.stop();
  });

  test('started with an invitation link, it shows the review and connects with the new device token', async () => {
    agent = await agentWith(driver, [deepLink(acme, ACME)]);

    const page = await assertReview(agent, ACME, acme);
    assert.doesNotMatch(page, /This replaces your connection/);
    const preview = await acme.waitForRequest(to('POST', '/v1/enrollment/preview'));
    assert.deepEqual(JSON.parse(preview.body), { token: ACME.invitation });
    assert.equal(header(preview, 'Authorization'), undefined);

    await agent.click(await agent.button('Connect'));
    const config = await acme.waitForRequest(both(to('GET', '/v1/agent/config'), sentWith(ACME)));
    const status = await acme.waitForRequest(both(to('PUT', '/v1/agent/capture-status'), sentWith(ACME)));
    assert.deepEqual(JSON.parse(status.body), { capture_status: 'active' });

    const requests = await acme.requests();
    const enrollments = requests.filter(to('POST', '/v1/enrollment'));
    assert.equal(enrollments.length, 1);
    assertEnrollmentRequest(enrollments[0], ACME);
    // The configuration is fetched with the token just issued, before
    // anything else is sent with it.
    const firstWithToken = requests.findIndex(sentWith(ACME));
    assert.ok(requests.indexOf(enrollments[0]) < firstWithToken);
    assert.equal(requests[firstWithToken].path, config.path);
    assert.ok(
      requests.every((r) => header(r, 'Authorization') === undefined || sentWith(ACME)(r)),
      'no other credential is ever sent',
    );
    assert.equal(keyringEntry(driver, ACME.deviceId), ACME.deviceToken);

    await agent.button('Start Timer');
    const panel = await agent.pageText();
    assert.match(panel, literally(ACME.organization));
    assert.match(panel, /Ana Souza · 127\.0\.0\.1/);
  });

  test('a second launch with another link hands it to the running agent, which shows its review', async () => {
    launchAgain(driver, [deepLink(orion, ORION)]);
    const page = await assertReview(agent, ORION, orion);
    assert.match(page, /This replaces your connection to Acme Field Team on 127\.0\.0\.1\./);
    const preview = await orion.waitForRequest(to('POST', '/v1/enrollment/preview'));
    assert.deepEqual(JSON.parse(preview.body), { token: ORION.invitation });
    // Only the review happened: nothing was enrolled at the second server.
    assert.equal((await orion.requests()).filter(to('POST', '/v1/enrollment')).length, 0);

    await agent.click(await agent.button('Cancel'));
    await agent.button('Start Timer');
    assert.match(await agent.pageText(), literally(ACME.organization));
  });

  test('while the timer runs, the other organization is refused and nothing is sent to it', async () => {
    await agent.click(await agent.button('Start Timer'));
    await acme.waitForRequest(both(isRunningEntry(true), sentWith(ACME)));

    launchAgain(driver, [deepLink(orion, ORION)]);
    await assertReview(agent, ORION, orion);
    await agent.click(await agent.button('Connect'));
    // The review stays while the confirmation is out: the panel is back once
    // it has been refused, and it does not carry the refusal.
    await agent.button('Pause Timer');
    const panel = await agent.pageText();
    assert.match(panel, literally(ACME.organization));
    assert.doesNotMatch(panel, literally(PENDING_UPLOADS));
    assert.equal((await orion.requests()).filter(to('POST', '/v1/enrollment')).length, 0);
  });

  test('once the stop is uploaded, the handed-over link moves the computer to the other organization', async () => {
    await agent.click(await agent.button('Pause Timer'));
    await acme.waitForRequest(both(isRunningEntry(false), sentWith(ACME)));

    const MOVED = `${ORION.member} · 127.0.0.1`;
    // The server has the stop; the agent may not have recorded its answer
    // yet, and refuses until it has.
    const deadline = Date.now() + 20_000;
    for (;;) {
      launchAgain(driver, [deepLink(orion, ORION)]);
      await assertReview(agent, ORION, orion);
      await agent.click(await agent.button('Connect'));
      // The review stays while the confirmation is out, and the enrollment
      // reaches the new server before the confirmation answers: once a panel
      // is back, the server's requests tell a refusal from a move.
      await agent.button('Start Timer');
      if ((await orion.requests()).some(to('POST', '/v1/enrollment'))) break;
      if (Date.now() > deadline) assert.fail('the uploaded stop still counts as waiting');
      await new Promise((resolve) => setTimeout(resolve, 200));
    }

    await orion.waitForRequest(both(to('GET', '/v1/agent/config'), sentWith(ORION)));
    await orion.waitForRequest(both(to('PUT', '/v1/agent/capture-status'), sentWith(ORION)));
    const enrollments = (await orion.requests()).filter(to('POST', '/v1/enrollment'));
    assert.equal(enrollments.length, 1, 'the refusals sent nothing');
    assertEnrollmentRequest(enrollments[0], ORION);
    assert.ok(!(await acme.requests()).some(sentWith(ORION)), 'the new token never goes to the old server');

    await agent.text(MOVED);
    const panel = await agent.pageText();
    assert.match(panel, literally(ORION.organization));
    assert.doesNotMatch(panel, literally(ACME.organization));
    // The new device's token is kept under its id in lower case, and the
    // previous device's token is gone.
    assert.equal(keyringEntry(driver, ORION.deviceId.toLowerCase()), ORION.deviceToken);
    assert.equal(keyringEntry(driver, ACME.deviceId), null);
  });
});
