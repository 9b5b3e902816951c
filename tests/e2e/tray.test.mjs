// The tray icon as a desktop's panel sees it, with the real agent on a
// session bus where a StatusNotifier watcher runs: the item shows the
// product's own drawings, the ones installed as its theme icon, and names
// no theme icon a panel would draw instead. And without a panel on the
// screen, the popover opens in the top-right corner of the work area.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { after, before, describe, test } from 'node:test';
import { inflateSync } from 'node:zlib';
import { Driver, FakeServer, freshHome, waitUntil } from './harness.mjs';

const ICON_NAME = 'app.quenmarlo.agent';
const SIZES = [16, 20, 24, 32];

// The straight RGBA pixels of a PNG as the build writes them: 8 bits per
// channel, colour type 6, not interlaced.
function pngPixels(file) {
  const png = readFileSync(file);
  let offset = 8;
  let header;
  const data = [];
  while (offset < png.length) {
    const length = png.readUInt32BE(offset);
    const type = png.toString('latin1', offset + 4, offset + 8);
    const body = png.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') header = body;
    if (type === 'IDAT') data.push(body);
    offset += 12 + length;
  }
  const width = header.readUInt32BE(0);
  const height = header.readUInt32BE(4);
  assert.deepEqual([header[8], header[9], header[12]], [8, 6, 0], `${file} is 8-bit RGBA, not interlaced`);
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * 4;
  const out = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= 4 ? out[y * stride + x - 4] : 0;
      const b = y > 0 ? out[(y - 1) * stride + x] : 0;
      const c = x >= 4 && y > 0 ? out[(y - 1) * stride + x - 4] : 0;
      const p = a + b - c;
      const [pa, pb, pc] = [Math.abs(p - a), Math.abs(p - b), Math.abs(p - c)];
      const paeth = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      const predictor = [0, a, b, (a + b) >> 1, paeth][filter];
      out[y * stride + x] = (line[x] + predictor) & 0xff;
    }
  }
  return { width, height, rgba: out };
}

// The protocol's ARGB32 in network order from straight RGBA.
function argbOf(rgba) {
  const argb = Buffer.alloc(rgba.length);
  for (let i = 0; i < rgba.length; i += 4) {
    argb[i] = rgba[i + 3];
    argb[i + 1] = rgba[i];
    argb[i + 2] = rgba[i + 1];
    argb[i + 3] = rgba[i + 2];
  }
  return argb.toString('hex');
}

// The watcher on the agent's session bus; `items` fills with what it read
// of each item that registered.
async function startWatcher(address) {
  const child = spawn(process.env.HALYX_E2E_TRAY_WATCH, ['110'], {
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const items = [];
  const lines = createInterface({ input: child.stdout });
  const watching = new Promise((resolve, reject) => {
    lines.on('line', (line) => {
      if (line === 'watching') resolve();
      else items.push(JSON.parse(line));
    });
    child.on('exit', (code) => reject(new Error(`tray_watch ended with ${code}`)));
  });
  await watching;
  return { items, stop: () => child.kill() };
}

describe('the tray icon on a panel', () => {
  let server;
  let driver;
  let agent;
  let watcher;

  before(async () => {
    server = await FakeServer.start();
    driver = await Driver.start(freshHome(), server);
    // Before the agent: it looks for a watcher once, at its start.
    watcher = await startWatcher(driver.bus.address);
    agent = await driver.agent();
  });

  after(async () => {
    await agent?.end().catch(() => undefined);
    watcher?.stop();
    driver?.stop();
    server?.stop();
  });

  test('shows the product icon, the drawing for the screen first', async () => {
    const item = await waitUntil(() => watcher.items[0], 'the agent to register its tray icon', 30_000);
    assert.notEqual(item.iconName, 'appointment-soon');
    assert.equal(item.iconName, '', 'no theme name for a panel to draw in its place');
    // The virtual screen's scale is 1, so the 16-pixel drawing comes first,
    // then the others for a panel that picks by its own size.
    assert.deepEqual(
      item.pixmaps.map(([width, height]) => [width, height]),
      SIZES.map((size) => [size, size]),
    );
    const theme = process.env.HALYX_E2E_ICON_THEME;
    for (const [width, , argb] of item.pixmaps) {
      assert.equal(argb.length, width * width * 8, `${width} px: every pixel`);
      assert.match(argb, /[^0]/, `${width} px: not an empty square`);
      const installed = pngPixels(join(theme, `${width}x${width}`, 'apps', `${ICON_NAME}.png`));
      assert.equal(installed.width, width);
      assert.equal(argb, argbOf(installed.rgba), `${width} px: the drawing installed as the theme icon`);
    }
  });

  test('opens the popover in the top-right corner when no panel is found', async () => {
    await agent.css('#invitation-link');
    // The virtual screen of 1280 × 1024 has no panel: its work area is all
    // of it, and the popover keeps 8 pixels from its top and right edges.
    const rect = await agent.windowRect();
    assert.deepEqual([rect.x, rect.y, rect.width], [1280 - 340 - 8, 8, 340]);
  });
});
