// The real agent under test: a fresh home, the fake organisation server as
// a program of its own, and WebKitWebDriver starting the agent and driving
// its popover's page.
import { spawn, spawnSync } from 'node:child_process';
import { once } from 'node:events';
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { WebDriver } from './webdriver.mjs';

export const AGENT = process.env.HALYX_E2E_AGENT;
export const FAKE_SERVER = process.env.HALYX_E2E_FAKE_SERVER;
export const ARTEFACTS = process.env.HALYX_E2E_ARTEFACTS ?? mkdtempSync(join(tmpdir(), 'halyx-e2e-out-'));
mkdirSync(ARTEFACTS, { recursive: true });

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

export class FakeServer {
  static async start() {
    const child = spawn(FAKE_SERVER, [], { stdio: ['pipe', 'pipe', 'inherit'] });
    const lines = createInterface({ input: child.stdout });
    const [first] = await once(lines, 'line');
    const info = JSON.parse(first);
    const caFile = join(mkdtempSync(join(tmpdir(), 'halyx-e2e-ca-')), 'ca.pem');
    writeFileSync(caFile, info.ca_pem);
    return new FakeServer(child, info, caFile);
  }

  constructor(child, info, caFile) {
    this.child = child;
    this.origin = info.origin;
    this.control = info.control;
    this.caFile = caFile;
  }

  async answer(method, path, { status = 200, body = '', once = false, prefix = false } = {}) {
    const text = typeof body === 'string' ? body : JSON.stringify(body);
    const response = await fetch(`${this.control}/answer`, {
      method: 'POST',
      body: JSON.stringify({ method, path, status, body: text, once, prefix }),
    });
    if (!response.ok) throw new Error(`fake server: ${await response.text()}`);
  }

  async requests() {
    return (await fetch(`${this.control}/requests`)).json();
  }

  // Waits until a recorded request satisfies `test`, and answers it.
  async waitForRequest(test, timeoutMs = 30_000) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const found = (await this.requests()).find(test);
      if (found) return found;
      if (Date.now() > deadline) throw new Error('the agent sent no such request');
      await new Promise((resolve) => setTimeout(resolve, 200));
    }
  }

  stop() {
    this.child.stdin.end();
    this.child.kill('SIGTERM');
  }
}

// A home of its own for one agent's life (and its restarts).
export function freshHome() {
  const home = mkdtempSync(join(tmpdir(), 'halyx-e2e-home-'));
  const dirs = {
    HOME: home,
    XDG_DATA_HOME: join(home, 'data'),
    XDG_STATE_HOME: join(home, 'state'),
    XDG_CONFIG_HOME: join(home, 'config'),
    XDG_CACHE_HOME: join(home, 'cache'),
    XDG_RUNTIME_DIR: join(home, 'runtime'),
  };
  for (const dir of Object.values(dirs)) mkdirSync(dir, { recursive: true, mode: 0o700 });
  return { home, env: dirs, dataDir: join(dirs.XDG_DATA_HOME, 'app.quenmarlo.agent') };
}

// WebKitWebDriver for one home: the agent it starts inherits its
// environment.
export class Driver {
  static async start(home, server) {
    const port = await freePort();
    const env = {
      ...process.env,
      ...home.env,
      HALYX_TEST_CA_PEM_FILE: server.caFile,
      // Root-only and software-rendering settings of the test machine.
      WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS: '1',
      LIBGL_ALWAYS_SOFTWARE: '1',
      WEBKIT_DISABLE_COMPOSITING_MODE: '1',
    };
    const child = spawn('WebKitWebDriver', [`--port=${port}`], { env, stdio: 'inherit' });
    const base = `http://127.0.0.1:${port}`;
    const deadline = Date.now() + 20_000;
    for (;;) {
      try {
        if ((await fetch(`${base}/status`)).ok) break;
      } catch {
        // not listening yet
      }
      if (Date.now() > deadline) throw new Error('WebKitWebDriver did not start');
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    return new Driver(child, base, env);
  }

  constructor(child, base, env) {
    this.child = child;
    this.base = base;
    this.env = env;
  }

  // Shows the popover as a member would bring it back: a second launch of
  // the agent, which hands over to the running one and ends. The popover
  // hides whenever it loses focus, and a virtual display without a window
  // manager gives no focus back.
  showPopover() {
    const launch = spawnSync(AGENT, [], { env: this.env, timeout: 10_000 });
    if (launch.status !== 0) throw new Error(`a second launch ended with ${launch.status}`);
  }

  // Starts the agent and a session on its popover.
  async agent() {
    const driver = new WebDriver(this.base);
    await driver.start({ 'webkitgtk:browserOptions': { binary: AGENT, args: ['--automation'] } });
    return driver;
  }

  stop() {
    this.child.kill('SIGTERM');
  }
}

// A picture of the popover for the test output (an artefact, not a check).
export async function saveScreenshot(driver, agent, name) {
  driver.showPopover();
  writeFileSync(join(ARTEFACTS, `${name}.png`), await agent.screenshot());
}

// ---------------------------------------------------------------------------
// Organisations and launches for the enrollment scenarios.

// Scripts the fake server as one organisation's: the preview and enrollment
// answers for `org` ({organization, member, key, fingerprint, deviceId,
// deviceToken}), its configuration, and plain answers to everything an
// enrolled agent sends.
export async function scriptOrganisation(server, org, { weekSeconds = 0, monthSeconds = 0 } = {}) {
  await server.answer('POST', '/v1/enrollment/preview', {
    body: {
      organization_name: org.organization,
      member_name: org.member,
      public_key: org.key,
      key_fingerprint: org.fingerprint,
      privacy_notice_version: '2026-12-14',
    },
  });
  await server.answer('POST', '/v1/enrollment', {
    body: { device_id: org.deviceId, device_token: org.deviceToken, public_key: org.key },
  });
  await server.answer('GET', '/v1/agent/config', {
    body: {
      organization_name: org.organization,
      member_name: org.member,
      capture_template: 'time_only',
      idle_minutes: 30,
      public_key: org.key,
    },
  });
  await server.answer('GET', '/v1/agent/totals', {
    body: { week_seconds: weekSeconds, month_seconds: monthSeconds, as_of: new Date().toISOString() },
  });
  for (const [method, path] of [
    ['PUT', '/v1/agent/capture-status'],
    ['POST', '/v1/agent/privacy-notice'],
    ['POST', '/v1/agent/rejected-entries'],
    ['PUT', '/v1/agent/day-plan'],
  ]) {
    await server.answer(method, path, { status: 204 });
  }
  await server.answer('PUT', '/v1/agent/time-entries/', { prefix: true, body: {} });
  await server.answer('PUT', '/v1/agent/breaks/', { prefix: true, body: {} });
}

// Starts the agent with these arguments after "--automation", and a session
// on its popover.
export async function agentWith(driver, args) {
  const agent = new WebDriver(driver.base);
  await agent.start({ 'webkitgtk:browserOptions': { binary: AGENT, args: ['--automation', ...args] } });
  return agent;
}

// A later launch of the agent with these arguments: it hands them to the
// running agent and ends.
export function launchAgain(driver, args) {
  const launch = spawnSync(AGENT, args, { env: driver.env, timeout: 10_000 });
  if (launch.status !== 0) throw new Error(`a second launch ended with ${launch.status}`);
}
