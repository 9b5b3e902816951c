// The real agent under test: a fresh home, the fake organization server as
// a program of its own, and WebKitWebDriver starting the agent and driving
// its popover's page.
import { spawn, spawnSync } from 'node:child_process';
import { once } from 'node:events';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, readlinkSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { WebDriver } from './webdriver.mjs';

export const AGENT = process.env.HALYX_E2E_AGENT;
export const FAKE_SERVER = process.env.HALYX_E2E_FAKE_SERVER;
export const ARTEFACTS = process.env.HALYX_E2E_ARTEFACTS ?? mkdtempSync(join(tmpdir(), 'halyx-e2e-out-'));
mkdirSync(ARTEFACTS, { recursive: true });

// Every program the harness starts runs in a process group of its own, so
// that what it starts in turn (the agent under WebKitWebDriver, the web
// processes under the agent) ends with it; whatever a test left running
// ends when the test file does, and never holds the runner's output open.
const started = new Set();

function start(program, args, options) {
  const child = spawn(program, args, { ...options, detached: true });
  started.add(child);
  child.on('exit', () => started.delete(child));
  return child;
}

function end(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  try {
    process.kill(-child.pid, 'SIGTERM');
  } catch {
    // already gone
  }
}

// Homes and certificates live in folders that go with the test file.
const folders = [];

function temporaryFolder(prefix) {
  const folder = mkdtempSync(join(tmpdir(), prefix));
  folders.push(folder);
  return folder;
}

process.on('exit', () => {
  for (const child of started) end(child);
  for (const folder of folders) rmSync(folder, { recursive: true, force: true, maxRetries: 3 });
});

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
    const child = start(FAKE_SERVER, [], { stdio: ['pipe', 'pipe', 'inherit'] });
    const lines = createInterface({ input: child.stdout });
    const [first] = await once(lines, 'line');
    const info = JSON.parse(first);
    const caFile = join(temporaryFolder('halyx-e2e-ca-'), 'ca.pem');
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

  // Waits until a recorded request satisfies `test`, and answers it. The
  // error names what the agent did send, which is what one needs to know
  // when it fails.
  async waitForRequest(test, timeoutMs = 30_000) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const requests = await this.requests();
      const found = requests.find(test);
      if (found) return found;
      if (Date.now() > deadline) {
        const sent = requests.map((r) => `${r.method} ${r.path}`).join(', ') || 'nothing';
        throw new Error(`the agent sent no such request; it sent: ${sent}`);
      }
      await new Promise((resolve) => setTimeout(resolve, 200));
    }
  }

  stop() {
    this.child.stdin.end();
    end(this.child);
  }
}

// A home of its own for one agent's life (and its restarts).
export function freshHome() {
  const home = temporaryFolder('halyx-e2e-home-');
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

function nameHasOwner(address, name) {
  const ask = spawnSync(
    'dbus-send',
    [
      `--bus=${address}`,
      '--print-reply=literal',
      '--dest=org.freedesktop.DBus',
      '/org/freedesktop/DBus',
      'org.freedesktop.DBus.NameHasOwner',
      `string:${name}`,
    ],
    { encoding: 'utf8', timeout: 5_000 },
  );
  return ask.status === 0 && ask.stdout.includes('true');
}

// A session bus of the home's own with an unlocked GNOME Keyring on it: the
// agent keeps its device token and owner session there, and the keyring
// keeps them in files under HOME, so a keyring shared between homes (or with
// the machine's user) would carry one test's enrollment into the next.
async function privateBus(home) {
  const env = { ...process.env, ...home.env };
  const daemon = start('dbus-daemon', ['--session', '--nofork', '--print-address=1'], {
    env,
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const [address] = await once(createInterface({ input: daemon.stdout }), 'line');
  const keyring = start('gnome-keyring-daemon', ['--foreground', '--unlock', '--components=secrets'], {
    env: { ...env, DBUS_SESSION_BUS_ADDRESS: address },
    stdio: ['pipe', 'ignore', 'inherit'],
  });
  keyring.stdin.end('e2e');
  await waitUntil(
    () => (nameHasOwner(address, 'org.freedesktop.secrets') ? true : undefined),
    'the keyring on the session bus',
    10_000,
  );
  return {
    address,
    stop() {
      end(keyring);
      end(daemon);
    },
  };
}

// WebKitWebDriver for one home: the agent it starts inherits its
// environment.
export class Driver {
  static async start(home, server) {
    const port = await freePort();
    const bus = await privateBus(home);
    const env = {
      ...process.env,
      ...home.env,
      DBUS_SESSION_BUS_ADDRESS: bus.address,
      HALYX_TEST_CA_PEM_FILE: server.caFile,
      // No accessibility bus: nothing here reads it.
      NO_AT_BRIDGE: '1',
      // Root-only and software-rendering settings of the test machine.
      WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS: '1',
      LIBGL_ALWAYS_SOFTWARE: '1',
      WEBKIT_DISABLE_COMPOSITING_MODE: '1',
    };
    const child = start('WebKitWebDriver', [`--port=${port}`], { env, stdio: 'inherit' });
    const base = `http://127.0.0.1:${port}`;
    await waitUntil(
      () =>
        fetch(`${base}/status`).then(
          (answer) => (answer.ok ? true : undefined),
          () => undefined,
        ),
      'WebKitWebDriver to listen',
    );
    const driver = new Driver(child, base, env);
    driver.bus = bus;
    return driver;
  }

  constructor(child, base, env) {
    this.child = child;
    this.base = base;
    this.env = env;
  }

  // Shows the popover as a member would bring it up: a second launch of
  // the agent, which hands over to the running one and ends.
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

  // The agent's processes that WebKitWebDriver started (they share its
  // process group), by id.
  agentProcesses() {
    const found = [];
    for (const entry of readdirSync('/proc')) {
      if (!/^\d+$/.test(entry)) continue;
      try {
        // The fields after the command's name, which may hold spaces.
        const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
        const group = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[2]);
        if (group === this.child.pid && readlinkSync(`/proc/${entry}/exe`) === AGENT) {
          found.push(Number(entry));
        }
      } catch {
        // gone meanwhile, or not ours to read
      }
    }
    return found;
  }

  // Quits the agent from its footer, as a member does, and waits until it
  // has ended (a new start before that would only hand over to it). The
  // click itself gets no answer: the window goes with the agent.
  async quit(agent) {
    await agent.press('Quit Vostrel Halyx').catch(() => undefined);
    await agent.end().catch(() => undefined);
    await waitUntil(() => (this.agentProcesses().length === 0 ? true : undefined), 'the agent to end');
  }

  stop() {
    end(this.child);
    this.bus?.stop();
  }
}

// Polls `probe` until it answers something other than undefined, up to
// `timeoutMs`; `what` names the wait in the error.
export async function waitUntil(probe, what, timeoutMs = 20_000, everyMs = 100) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe();
    if (value !== undefined) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, everyMs));
  }
}

function xdotool(...args) {
  const run = spawnSync('xdotool', args, { encoding: 'utf8', timeout: 5_000 });
  return run.status === 0 ? run.stdout : '';
}

// Whether a mapped top-level window of the display covers exactly `rect`.
function shownAt(rect) {
  for (const id of xdotool('search', '--onlyvisible', '--name', '.').split('\n').filter(Boolean)) {
    const geometry = Object.fromEntries(
      xdotool('getwindowgeometry', '--shell', id)
        .split('\n')
        .filter(Boolean)
        .map((line) => line.split('=')),
    );
    if (
      Number(geometry.X) === rect.x &&
      Number(geometry.Y) === rect.y &&
      Number(geometry.WIDTH) === rect.width &&
      Number(geometry.HEIGHT) === rect.height
    ) {
      return true;
    }
  }
  return false;
}

// A picture of the window the session drives, as the X server shows it
// (an artefact, not a check). Taken from the screen rather than through
// WebDriver: WebKit's own screenshot never answers for views drawn without
// compositing, which is how the agent draws its windows. A popover that is
// not on the screen (an agent that starts enrolled starts in the tray) is
// brought up as a member would, by launching the agent again.
export async function saveScreenshot(driver, agent, name) {
  if (!shownAt(await agent.windowRect())) driver.showPopover();
  const rect = await waitUntil(async () => {
    const now = await agent.windowRect();
    return shownAt(now) ? now : undefined;
  }, `the window of "${name}" on the screen`);
  const file = join(ARTEFACTS, `${name}.png`);
  const area = [rect.x, rect.y, rect.width, rect.height].join(',');
  const capture = spawnSync('scrot', ['--overwrite', '--autoselect', area, file], { timeout: 10_000 });
  if (capture.status !== 0) throw new Error(`scrot ended with ${capture.status}: ${capture.stderr}`);
}

// ---------------------------------------------------------------------------
// Organizations and launches for the enrollment scenarios.

// Scripts the fake server as one organization's: the preview and enrollment
// answers for `org` ({organization, member, key, fingerprint, deviceId,
// deviceToken}), its configuration, and plain answers to everything an
// enrolled agent sends.
export async function scriptOrganization(server, org, { weekSeconds = 0, monthSeconds = 0 } = {}) {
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

// ---------------------------------------------------------------------------
// Windows beyond the popover, the desktop's file dialogs, binary answers and
// an enrolled member: what the Today and owner scenarios add.

// A W3C WebDriver call on the session of `agent` (a WebDriver from
// Driver.agent()), for the commands the small client does not offer.
const sessionCall = (agent, method, path, body) => agent.sessionCall(method, path, body);

export const KEYS = { enter: '\uE007' };

export const windowHandle = (agent) => sessionCall(agent, 'GET', '/window');
export const windowHandles = (agent) => sessionCall(agent, 'GET', '/window/handles');
export const switchToWindow = (agent, handle) => sessionCall(agent, 'POST', '/window', { handle });

// Waits for a window that is not among `known` and makes it the session's.
export async function switchToNewWindow(agent, known, timeoutMs = 20_000) {
  const handle = await waitUntil(
    async () => (await windowHandles(agent)).find((candidate) => !known.includes(candidate)),
    'a new window',
    timeoutMs,
  );
  await switchToWindow(agent, handle);
  return handle;
}

// The button of the open modal dialog whose whole text is `text` (a page
// button behind the dialog may contain the same words).
export const dialogButton = (agent, text) =>
  agent.waitFor('xpath', `//dialog//button[normalize-space(.)=${JSON.stringify(text)}]`);

export const fieldValue = (agent, element) => sessionCall(agent, 'GET', `/element/${element}/property/value`);

// Types `text` over what the field holds. WebDriver's clear sets the value
// without an input event, so a render of the page that comes before the
// typing puts the old text back in front of the new: the field is read
// back, and cleared and typed again until it holds just `text`.
export async function typeOver(agent, element, text, timeoutMs = 10_000) {
  await waitUntil(async () => {
    await sessionCall(agent, 'POST', `/element/${element}/clear`, {});
    await agent.type(element, text);
    return (await fieldValue(agent, element)) === text ? true : undefined;
  }, `the field to hold ${JSON.stringify(text)}`, timeoutMs);
}

// Starts watching the display for the first window to be mapped, and
// answers once it listens: `mapped` then resolves to that window's height
// at the moment it was mapped, before anything could resize it.
export async function watchFirstMap(timeoutSeconds = 60) {
  const watcher = start(process.env.HALYX_E2E_MAP_WATCH, ['0', String(timeoutSeconds)], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  // The iterator keeps lines that come before they are asked for.
  const lines = createInterface({ input: watcher.stdout })[Symbol.asyncIterator]();
  const next = async () => {
    const { value, done } = await lines.next();
    if (done) throw new Error('map_watch ended without a word more');
    return value;
  };
  const first = await next();
  if (first !== 'watching') throw new Error(`map_watch said ${first}`);
  const mapped = next().then((line) => {
    const height = /height=(\d+)/.exec(line);
    if (height === null) throw new Error(`map_watch said ${line}`);
    return Number(height[1]);
  });
  return { mapped };
}

// Runs `body` (a function body) in the page and answers its result; an
// async body's promise is awaited, and its failure thrown here.
export async function runInPage(agent, body, args = []) {
  const answer = await sessionCall(agent, 'POST', '/execute/async', {
    script: `const done = arguments[arguments.length - 1];
      Promise.resolve((async () => { ${body} })(...Array.from(arguments).slice(0, -1)))
        .then((value) => done({ value }), (error) => done({ pageError: String(error) }));`,
    args,
  });
  if (answer.pageError !== undefined) throw new Error(`in the page: ${answer.pageError}`);
  return answer.value;
}

const visibleWindows = (pattern) => xdotool('search', '--onlyvisible', '--name', pattern).split('\n').filter(Boolean);

// Answers the desktop's file dialog titled `title` ("Open" or "Save") as a
// member would with the keyboard: the dialog's location is typed in full
// (Ctrl+L opens the location field; in a save dialog Ctrl+A selects the
// suggested name in it), then Return. The open dialog checks a typed path
// while it completes it and may take the first Return for that, so Return
// is pressed again while the dialog stays, until it is gone.
export async function chooseInFileDialog(title, path, timeoutMs = 20_000) {
  const pattern = `^${title}$`;
  const [window] = await waitUntil(() => {
    const found = visibleWindows(pattern);
    return found.length > 0 ? found : undefined;
  }, `the "${title}" dialog`, timeoutMs);
  // No window manager gives the dialog the keyboard: it is given directly.
  xdotool('windowfocus', '--sync', window);
  xdotool('key', '--clearmodifiers', title === 'Save' ? 'ctrl+a' : 'ctrl+l');
  xdotool('type', '--delay', '15', path);
  const deadline = Date.now() + timeoutMs;
  while (visibleWindows(pattern).length > 0) {
    if (Date.now() > deadline) throw new Error(`the "${title}" dialog did not take ${path}`);
    xdotool('key', 'Return');
    await waitUntil(() => (visibleWindows(pattern).length === 0 ? true : undefined), 'the dialog', 1_500).catch(
      () => undefined,
    );
  }
}

// Scripts a binary answer (a sealed image): the control port takes its
// bytes as Base64.
export async function answerBytes(server, method, path, base64, contentType = 'application/octet-stream') {
  const response = await fetch(`${server.control}/answer`, {
    method: 'POST',
    body: JSON.stringify({ method, path, status: 200, body_base64: base64, content_type: contentType }),
  });
  if (!response.ok) throw new Error(`fake server: ${await response.text()}`);
}

// One member's organization for scriptOrganization, and her invitation.
export const MEMBER_ORG = {
  organization: 'Acme Field Team',
  member: 'Ana Souza',
  // 32 bytes of 0x42 and their BLAKE2b-128 fingerprint.
  key: 'QkJCQkJCQkJCQkJCQkJCQkJCQkJCQkJCQkJCQkJCQkI=',
  fingerprint: 'f312b18d0eede66c9793ca10648eaa8b',
  deviceId: '0f8fad5b-d9cb-469f-a165-70867728950e',
  deviceToken: 'e2e-device-token',
  invitation: 'abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123-_Z',
};

// Connects the agent on its popover with the invitation link of `org` and
// waits until it runs as an enrolled agent.
export async function enrolMember(agent, server, org = MEMBER_ORG) {
  await agent.fill('#invitation-link', `${server.origin}/join/${org.invitation}`);
  await agent.press('Continue');
  await agent.text(org.organization);
  await agent.press('Connect');
  await server.waitForRequest(
    (r) => r.path === '/v1/agent/config' && r.headers.Authorization === `Bearer ${org.deviceToken}`,
  );
  await agent.button('Start Timer');
}
