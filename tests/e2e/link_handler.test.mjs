// Invitation links opened the way a browser opens them: the desktop's own
// xdg-open asks xdg-mime for the handler of quenmarlo: links and starts it.
// The agent is started here as the desktop starts it (never through
// scripts/run), so whatever makes it the handler is its own doing.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Driver, FakeServer, freshHome, MEMBER_ORG, scriptOrganization } from './harness.mjs';

const deepLink = (server, token) =>
  `quenmarlo://enroll?server=${encodeURIComponent(server.origin)}&token=${token}`;
// A second invitation, so that each preview shows which link it came from.
const SECOND_INVITATION = 'SecondInvitation0123456789abcdefghijklmn-_Q';

// The desktop's tools with the agent's environment. Where xdg-open finds no
// handler it would try the machine's browsers; here it fails instead.
const desktopEnv = (driver) => ({ ...driver.env, BROWSER: 'false' });

function xdgMimeDefault(driver) {
  const query = spawnSync('xdg-mime', ['query', 'default', 'x-scheme-handler/quenmarlo'], {
    env: desktopEnv(driver),
    encoding: 'utf8',
    timeout: 10_000,
  });
  return query.stdout.trim();
}

const previewWith = (token) => (request) =>
  request.method === 'POST' && request.path === '/v1/enrollment/preview' && JSON.parse(request.body).token === token;

describe('links of the agent scheme opened on the desktop', () => {
  let server;
  let driver;
  let agent;
  // xdg-open waits on the program it starts; both end with the test file.
  const opened = [];
  const home = freshHome();

  before(async () => {
    server = await FakeServer.start();
    await scriptOrganization(server, MEMBER_ORG);
    driver = await Driver.start(home, server);
  });

  after(async () => {
    await agent?.end().catch(() => undefined);
    for (const child of opened) {
      try {
        process.kill(-child.pid, 'SIGTERM');
      } catch {
        // already gone
      }
    }
    driver?.stop();
    server?.stop();
  });

  test('after a first start the agent is the handler and a link reaches the running agent', async () => {
    assert.equal(xdgMimeDefault(driver), '', 'a fresh home has no handler for the scheme');
    agent = await driver.agent();
    await agent.css('#invitation-link');

    assert.equal(xdgMimeDefault(driver), 'app.quenmarlo.agent.desktop');
    const entry = join(home.env.XDG_DATA_HOME, 'applications', 'app.quenmarlo.agent.desktop');
    const validate = spawnSync('desktop-file-validate', [entry], { encoding: 'utf8', timeout: 10_000 });
    assert.equal(validate.status, 0, validate.stdout + validate.stderr);

    const open = spawnSync('xdg-open', [deepLink(server, MEMBER_ORG.invitation)], {
      env: desktopEnv(driver),
      encoding: 'utf8',
      timeout: 20_000,
    });
    assert.equal(open.status, 0, open.stderr);
    await agent.text(`Connect to ${MEMBER_ORG.organization}?`);
    await server.waitForRequest(previewWith(MEMBER_ORG.invitation));
  });

  test('with no agent running, a link opened on the desktop starts one that shows it', async () => {
    await driver.quit(agent);
    agent = undefined;
    const open = spawn('xdg-open', [deepLink(server, SECOND_INVITATION)], {
      env: desktopEnv(driver),
      stdio: 'ignore',
      detached: true,
    });
    opened.push(open);
    // The agent xdg-open started asks the server about the link it was
    // given, as its review opens.
    await server.waitForRequest(previewWith(SECOND_INVITATION));
  });
});
