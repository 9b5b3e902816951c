// @ts-check

// A stand-in for the GTK shell's `halyx` message handler, injected before the
// page's own script runs. It answers each command from a table, records every
// message the page posts, and can hold a reply back until the test releases
// it, to show what the page does while an answer is outstanding.

/**
 * @typedef {{ ok: true, value: unknown } | { ok: false, error: unknown }} Envelope
 * @typedef {Envelope | 'hold'} MockReply
 * @typedef {{ id: number, cmd: string, args: Record<string, unknown> }} PostedMessage
 * @typedef {{
 *   replies?: Record<string, MockReply>,
 *   failingRenders?: number,
 * }} MockSetup
 * @typedef {{
 *   calls: PostedMessage[],
 *   release: (cmd: string, envelope: Envelope) => void,
 * }} MockShell
 */

/**
 * Runs inside the page; it must not use anything from this module's scope.
 * @param {MockSetup} setup
 */
export function installMockShell(setup) {
  /** @type {PostedMessage[]} */
  const calls = [];
  /** @type {Map<string, (envelope: Envelope) => void>} */
  const held = new Map();
  const replies = setup.replies ?? {};
  /** @type {MockShell} */
  const mock = {
    calls,
    release(cmd, envelope) {
      const resolve = held.get(cmd);
      if (resolve === undefined) {
        throw new Error(`no reply to ${cmd} is being held`);
      }
      held.delete(cmd);
      resolve(envelope);
    },
  };
  const handler = {
    /** @param {PostedMessage} message */
    postMessage(message) {
      calls.push(JSON.parse(JSON.stringify(message)));
      const reply = replies[message.cmd];
      if (reply === 'hold') {
        return new Promise((resolve) => held.set(message.cmd, resolve));
      }
      return Promise.resolve(reply ?? { ok: false, error: `Command ${message.cmd} not found` });
    },
  };
  Object.assign(window, {
    __HALYX_MOCK__: mock,
    webkit: { messageHandlers: { halyx: handler } },
  });
  if (setup.failingRenders !== undefined) {
    Object.assign(window, { __HALYX_TEST_FAULTS__: { failingRenders: setup.failingRenders, mounts: 0 } });
  }
}

/**
 * Reads what the page has posted so far.
 * @param {import('playwright-core').Page} page
 * @returns {Promise<PostedMessage[]>}
 */
export function postedMessages(page) {
  return page.evaluate(() => /** @type {{ __HALYX_MOCK__: MockShell }} */ (/** @type {unknown} */ (window)).__HALYX_MOCK__.calls);
}

/**
 * @param {import('playwright-core').Page} page
 * @param {string} cmd
 * @param {Envelope} envelope
 */
export function releaseReply(page, cmd, envelope) {
  return page.evaluate(
    ([held, reply]) =>
      /** @type {{ __HALYX_MOCK__: MockShell }} */ (/** @type {unknown} */ (window)).__HALYX_MOCK__.release(held, reply),
    /** @type {const} */ ([cmd, envelope]),
  );
}

/**
 * How often the fault-injected view has been mounted and shown.
 * @param {import('playwright-core').Page} page
 * @returns {Promise<number>}
 */
export function viewMounts(page) {
  return page.evaluate(
    () =>
      /** @type {{ __HALYX_TEST_FAULTS__: { mounts: number } }} */ (/** @type {unknown} */ (window)).__HALYX_TEST_FAULTS__
        .mounts,
  );
}
