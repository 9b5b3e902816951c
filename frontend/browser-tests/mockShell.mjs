// @ts-check

// A stand-in for the GTK shell's `halyx` message handler, injected before the
// page's own script runs. It answers each command from a table, records every
// message the page posts, and can hold a reply back until the test releases
// it, to show what the page does while an answer is outstanding. Replies are
// keyed by command, or for a desk read also by "desk_read /v1/path" (with or
// without the query).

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
 *   setReply: (cmd: string, reply: MockReply) => void,
 *   emit: (event: string, payload: unknown) => number,
 *   listeners: () => string[],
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
  /** @type {Record<string, MockReply>} */
  const replies = { ...setup.replies };
  /** @type {Map<number, { event: string, handler: number }>} */
  const listening = new Map();
  let nextEventId = 1;
  /** @type {MockShell} */
  const mock = {
    calls,
    setReply(cmd, reply) {
      replies[cmd] = reply;
    },
    emit(event, payload) {
      const bridge = /** @type {{ __HALYX_BRIDGE__?: { dispatch: (handler: number, message: string) => void } }} */ (
        /** @type {unknown} */ (window)
      ).__HALYX_BRIDGE__;
      let delivered = 0;
      for (const [id, listener] of listening) {
        if (listener.event === event) {
          bridge?.dispatch(listener.handler, JSON.stringify({ event, id, payload }));
          delivered += 1;
        }
      }
      return delivered;
    },
    listeners() {
      return [...listening.values()].map((listener) => listener.event);
    },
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
      // The JSDoc cast types JSON.parse's answer; the rule cannot see casts in JavaScript.
      // eslint-disable-next-line @typescript-eslint/no-unsafe-argument
      calls.push(/** @type {PostedMessage} */ (JSON.parse(JSON.stringify(message))));
      if (message.cmd === 'plugin:event|listen' && replies[message.cmd] === undefined) {
        const id = nextEventId++;
        listening.set(id, { event: String(message.args['event']), handler: Number(message.args['handler']) });
        return Promise.resolve({ ok: true, value: id });
      }
      if (message.cmd === 'plugin:event|unlisten' && replies[message.cmd] === undefined) {
        listening.delete(Number(message.args['eventId']));
        return Promise.resolve({ ok: true, value: null });
      }
      // The desk's reads share one command: a reply may be keyed by the
      // command and the exact path, or the path without its query.
      const path = typeof message.args['path'] === 'string' ? message.args['path'] : null;
      const keys =
        path === null ? [message.cmd] : [`${message.cmd} ${path}`, `${message.cmd} ${path.split('?')[0]}`, message.cmd];
      const key = keys.find((candidate) => replies[candidate] !== undefined) ?? message.cmd;
      const reply = replies[key];
      if (reply === 'hold') {
        return new Promise((resolve) => held.set(key, resolve));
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
  return page.evaluate(
    () => /** @type {{ __HALYX_MOCK__: MockShell }} */ (/** @type {unknown} */ (window)).__HALYX_MOCK__.calls,
  );
}

/**
 * @param {import('playwright-core').Page} page
 * @param {string} cmd
 * @param {Envelope} envelope
 */
export function releaseReply(page, cmd, envelope) {
  return page.evaluate(
    ([held, reply]) =>
      /** @type {{ __HALYX_MOCK__: MockShell }} */ (/** @type {unknown} */ (window)).__HALYX_MOCK__.release(
        held,
        reply,
      ),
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
      /** @type {{ __HALYX_TEST_FAULTS__: { mounts: number } }} */ (/** @type {unknown} */ (window))
        .__HALYX_TEST_FAULTS__.mounts,
  );
}

/**
 * Answers `cmd` with `reply` from now on.
 * @param {import('playwright-core').Page} page
 * @param {string} cmd
 * @param {MockReply} reply
 */
export function setReply(page, cmd, reply) {
  return page.evaluate(
    ([name, value]) =>
      /** @type {{ __HALYX_MOCK__: MockShell }} */ (/** @type {unknown} */ (window)).__HALYX_MOCK__.setReply(
        name,
        value,
      ),
    /** @type {const} */ ([cmd, reply]),
  );
}

/**
 * Sends a back-end event to the page's listeners; resolves to how many got it.
 * @param {import('playwright-core').Page} page
 * @param {string} event
 * @param {unknown} payload
 * @returns {Promise<number>}
 */
export function emitEvent(page, event, payload = null) {
  return page.evaluate(
    ([name, value]) =>
      /** @type {{ __HALYX_MOCK__: MockShell }} */ (/** @type {unknown} */ (window)).__HALYX_MOCK__.emit(name, value),
    /** @type {const} */ ([event, payload]),
  );
}

/**
 * The events the page listens to at the moment.
 * @param {import('playwright-core').Page} page
 * @returns {Promise<string[]>}
 */
export function eventListeners(page) {
  return page.evaluate(() =>
    /** @type {{ __HALYX_MOCK__: MockShell }} */ (/** @type {unknown} */ (window)).__HALYX_MOCK__.listeners(),
  );
}

/**
 * The arguments of every call of `cmd` so far.
 * @param {import('playwright-core').Page} page
 * @param {string} cmd
 */
export async function argsOf(page, cmd) {
  return (await postedMessages(page)).filter((message) => message.cmd === cmd).map((message) => message.args);
}
