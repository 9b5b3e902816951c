// The real agent, driven as a member would drive it: enrol from an
// invitation link, record time, quit and come back, recover from damaged
// data. Each step leaves a screenshot of the real window in the artefacts.
import assert from 'node:assert/strict';
import { readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Driver, FakeServer, freshHome, MEMBER_ORG, saveScreenshot, scriptOrganization } from './harness.mjs';

const withToken = (request) => request.headers.Authorization === `Bearer ${MEMBER_ORG.deviceToken}`;
const entryPuts = (requests) =>
  requests.filter((r) => r.method === 'PUT' && r.path.startsWith('/v1/agent/time-entries/')).map((r) => JSON.parse(r.body));

describe('a member with the real agent', () => {
  let server;
  let driver;
  let agent;
  const home = freshHome();

  before(async () => {
    server = await FakeServer.start();
    await scriptOrganization(server, MEMBER_ORG, { weekSeconds: 5400, monthSeconds: 9000 });
    driver = await Driver.start(home, server);
  });

  after(async () => {
    await agent?.end().catch(() => undefined);
    driver?.stop();
    server?.stop();
  });

  test('connects the computer with a pasted invitation link', async () => {
    agent = await driver.agent();
    await agent.css('#invitation-link');
    await saveScreenshot(driver, agent, '1-enrollment-form');
    await agent.fill('#invitation-link', `${server.origin}/join/${MEMBER_ORG.invitation}`);
    await agent.press('Continue');
    await agent.text('Acme Field Team');
    const review = await agent.pageText();
    assert.match(review, /Ana Souza/);
    assert.match(review, /f312 b18d 0eed e66c/);
    await saveScreenshot(driver, agent, '2-enrollment-review');
    await agent.press('Connect');
    await server.waitForRequest((r) => r.path === '/v1/agent/config' && withToken(r));
    await server.waitForRequest((r) => r.path === '/v1/agent/capture-status' && withToken(r));
    await agent.button('Start Timer');
    await saveScreenshot(driver, agent, '3-connected');
  });

  test('records time with a note and uploads its stop', async () => {
    await agent.fill('#note', 'Field visit');
    await agent.press('Start Timer');
    const running = await server.waitForRequest(
      (r) => r.method === 'PUT' && r.path.startsWith('/v1/agent/time-entries/') && JSON.parse(r.body).is_running,
    );
    assert.equal(JSON.parse(running.body).note, 'Field visit');
    await saveScreenshot(driver, agent, '4-running');
    await agent.press('Pause Timer');
    await server.waitForRequest(
      (r) => r.method === 'PUT' && r.path === running.path && JSON.parse(r.body).is_running === false,
    );
    const puts = entryPuts(await server.requests());
    const last = puts[puts.length - 1];
    assert.equal(last.is_running, false);
    assert.equal(last.note, 'Field visit');
    assert.equal(last.revision, Math.max(...puts.map((p) => p.revision)));
    await agent.button('Start Timer');
    await saveScreenshot(driver, agent, '5-paused');
  });

  test('quits from the footer and comes back paused with its totals', async () => {
    await driver.quit(agent);
    agent = await driver.agent();
    // The week's total the server gave (5,400 s), once the page has it.
    await agent.text('1h 30m');
    await agent.button('Start Timer');
    const page = await agent.pageText();
    assert.doesNotMatch(page, /Pause Timer/i);
    assert.match(page, /paused/i);
    await saveScreenshot(driver, agent, '6-restarted');
  });

  test('a damaged database shows the recovery sheet, and reconnecting keeps the damaged file', async () => {
    await driver.quit(agent);
    // The whole store is damaged: the agent ends without a checkpoint, and
    // SQLite would read the last pages from the write-ahead log over a bad
    // main file.
    const damaged = 'this is not a database'.repeat(100);
    writeFileSync(join(home.dataDir, 'agent.sqlite3'), damaged);
    rmSync(join(home.dataDir, 'agent.sqlite3-wal'), { force: true });
    rmSync(join(home.dataDir, 'agent.sqlite3-shm'), { force: true });
    agent = await driver.agent();
    await agent.text('Vostrel Halyx cannot read its data');
    await saveScreenshot(driver, agent, '7-recovery');
    await agent.press('Reconnect…');
    await agent.text('Reconnect this computer?');
    await saveScreenshot(driver, agent, '8-reconnect');
    await agent.press('Reconnect');
    await agent.css('#invitation-link');
    await saveScreenshot(driver, agent, '9-set-aside');
    assert.equal(readFileSync(join(home.dataDir, 'set-aside', 'agent.sqlite3'), 'utf8'), damaged);
    const fresh = readFileSync(join(home.dataDir, 'agent.sqlite3'));
    assert.equal(fresh.subarray(0, 16).toString('latin1'), 'SQLite format 3\0');
  });
});
