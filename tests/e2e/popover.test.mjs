// The popover's first appearance with the real agent and WebKit: the window
// is mapped only once the page has sent its height, and that height must be
// the one the page keeps. Measured in the fallback face, before the page's
// own faces are in, it would be taller, and the window would shrink the
// moment it appeared.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { Driver, FakeServer, freshHome, runInPage, watchFirstMap } from './harness.mjs';

describe('the popover at a first launch', () => {
  let server;
  let driver;
  let agent;

  before(async () => {
    server = await FakeServer.start();
    driver = await Driver.start(freshHome(), server);
  });

  after(async () => {
    await agent?.end().catch(() => undefined);
    driver?.stop();
    server?.stop();
  });

  test('appears at the height its page keeps once its faces are in', async () => {
    const watch = await watchFirstMap();
    agent = await driver.agent();
    const mappedHeight = await watch.mapped;
    await agent.css('#invitation-link');
    const page = await runInPage(
      agent,
      `await document.fonts.ready;
       const content = document.querySelector('main .window-content');
       return { height: Math.ceil(content.getBoundingClientRect().height) };`,
    );
    assert.equal(mappedHeight, page.height, 'the window was mapped at the height of its content');
    const rect = await agent.windowRect();
    assert.equal(rect.height, mappedHeight, 'the window keeps that height');
  });
});
