import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  createBridge,
  listenToEvent,
  MalformedReplyError,
  type BridgeEvent,
  type BridgeRequest,
} from '../src/bridge.ts';
import { FakeShell } from './fakeShell.ts';

afterEach(() => {
  vi.unstubAllGlobals();
});

/** A shell whose replies the test hands out one by one, in any order. */
class ManualShell {
  readonly pending: { request: BridgeRequest; settle: (reply: unknown) => void }[] = [];

  readonly post = (request: BridgeRequest): Promise<unknown> =>
    new Promise((settle) => {
      this.pending.push({ request, settle });
    });

  /** Settles the oldest request for `cmd` with a successful answer. */
  answer(cmd: string, value: unknown): BridgeRequest {
    const index = this.pending.findIndex((entry) => entry.request.cmd === cmd);
    const [entry] = this.pending.splice(index, 1);
    if (entry === undefined) {
      throw new Error(`nothing is waiting for ${cmd}`);
    }
    entry.settle({ ok: true, value });
    return entry.request;
  }
}

function message(event: string, id: number, payload: unknown): string {
  return JSON.stringify({ event, id, payload });
}

function handlerOf(request: BridgeRequest | undefined): number {
  const handler = request?.args['handler'];
  if (typeof handler !== 'number') {
    throw new Error('the listen request carries no callback number');
  }
  return handler;
}

async function subscribe(shell: FakeShell, event: string, eventId: number) {
  const bridge = createBridge(shell.answer('plugin:event|listen', eventId));
  const received: BridgeEvent[] = [];
  const unsubscribe = await bridge.listenToEvent(event, (delivery) => received.push(delivery));
  const handler = handlerOf(shell.requests.at(-1));
  return { bridge, received, unsubscribe, handler };
}

describe('invoke', () => {
  it('posts the command with its arguments and a fresh id each time', async () => {
    const shell = new FakeShell().answer('a', 1).answer('b', 2);
    const bridge = createBridge(shell);
    await bridge.invoke('a', { x: 1 });
    await bridge.invoke('b');
    expect(shell.requests).toStrictEqual([
      { id: expect.any(Number), cmd: 'a', args: { x: 1 } },
      { id: expect.any(Number), cmd: 'b', args: {} },
    ]);
    expect(shell.requests[0]?.id).not.toBe(shell.requests[1]?.id);
  });

  it.each([
    ['a value', { n: 1 }],
    ['null', null],
    ['false', false],
    ['an empty text', ''],
  ])('resolves with %s from an ok reply', async (_case, value) => {
    const bridge = createBridge(new FakeShell().answer('cmd', value));
    await expect(bridge.invoke('cmd')).resolves.toStrictEqual(value);
  });

  it.each([
    ['a text', 'Not enrolled'],
    ['an empty text', ''],
    ['a value that is not a text', { code: 7 }],
  ])('rejects with the error value of a failed reply: %s', async (_case, error) => {
    const bridge = createBridge(new FakeShell().fail('cmd', error));
    await expect(bridge.invoke('cmd')).rejects.toStrictEqual(error);
  });

  it.each([
    ['every byte value', Uint8Array.from({ length: 256 }, (_, b) => b)],
    ['no bytes', new Uint8Array(0)],
  ])('resolves a binary answer with its bytes, fetched once from the path it names: %s', async (_case, bytes) => {
    const fetched: string[] = [];
    vi.stubGlobal('fetch', (path: string) => {
      fetched.push(path);
      return Promise.resolve(new Response(bytes.slice()));
    });
    const path = '/.answer/0123456789abcdef0123456789abcdef';
    const bridge = createBridge(new FakeShell().reply('desk_read_bytes', { ok: true, bytes: path }));
    const answer = await bridge.invoke('desk_read_bytes', { path: '/v1/screenshots/x/thumbnail' });
    expect(answer).toBeInstanceOf(ArrayBuffer);
    expect(new Uint8Array(answer as ArrayBuffer)).toStrictEqual(bytes);
    expect(fetched).toStrictEqual([path]);
  });

  it('rejects a binary answer whose bytes are gone, and never fetches another path', async () => {
    vi.stubGlobal('fetch', () => Promise.resolve(new Response(null, { status: 404 })));
    const gone = createBridge(new FakeShell().reply('b', { ok: true, bytes: '/.answer/00' }));
    await expect(gone.invoke('b')).rejects.toBeInstanceOf(MalformedReplyError);
    const elsewhere = createBridge(new FakeShell().reply('b', { ok: true, bytes: 'https://example.test/x' }));
    await expect(elsewhere.invoke('b')).rejects.toBeInstanceOf(MalformedReplyError);
  });

  it('rejects with the answer the shell gives an unknown command', async () => {
    const bridge = createBridge(new FakeShell());
    await expect(bridge.invoke('no_such_command')).rejects.toBe('Command no_such_command not found');
  });

  it.each([
    ['nothing', undefined],
    ['null', null],
    ['a text', 'ok'],
    ['ok without a value', { ok: true }],
    ['a failure without an error', { ok: false }],
    ['ok as a text', { ok: 'true', value: 1 }],
  ])('rejects a reply that is %s as malformed', async (_case, reply) => {
    const bridge = createBridge(new FakeShell().reply('cmd', reply));
    await expect(bridge.invoke('cmd')).rejects.toBeInstanceOf(MalformedReplyError);
  });

  it('passes on the reason when the post itself fails', async () => {
    const reason = new TypeError('cannot clone');
    const bridge = createBridge(new FakeShell().refuse('cmd', reason));
    await expect(bridge.invoke('cmd')).rejects.toBe(reason);
  });
});

describe('listenToEvent', () => {
  it('asks the shell to listen on any target with the callback number', async () => {
    const shell = new FakeShell();
    await subscribe(shell, 'status-changed', 3);
    expect(shell.requests.at(-1)).toMatchObject({
      cmd: 'plugin:event|listen',
      args: { event: 'status-changed', target: { kind: 'Any' }, handler: expect.any(Number) },
    });
  });

  it('delivers a dispatched message to its callback', async () => {
    const { bridge, received, handler } = await subscribe(new FakeShell(), 'today-break', 9);
    bridge.dispatch(handler, message('today-break', 9, 'meal'));
    expect(received).toStrictEqual([{ event: 'today-break', id: 9, payload: 'meal' }]);
  });

  it('routes each delivery to the callback it names', async () => {
    const shell = new FakeShell().answer('plugin:event|listen', 1);
    const bridge = createBridge(shell);
    const first: unknown[] = [];
    const second: unknown[] = [];
    await bridge.listenToEvent('status-changed', (delivery) => first.push(delivery.payload));
    await bridge.listenToEvent('owner-lock', (delivery) => second.push(delivery.payload));
    const [firstHandler, secondHandler] = shell.requests.map(handlerOf);
    expect(firstHandler).not.toBe(secondHandler);

    bridge.dispatch(secondHandler ?? -1, message('owner-lock', 1, 'idle'));
    expect(first).toStrictEqual([]);
    expect(second).toStrictEqual(['idle']);
  });

  it('ignores a delivery for a callback number it does not know', async () => {
    const { bridge, received, handler } = await subscribe(new FakeShell(), 'status-changed', 1);
    bridge.dispatch(handler + 100, message('status-changed', 1, null));
    expect(received).toStrictEqual([]);
  });

  it.each([
    ['text that is not JSON', 'not json'],
    ['a message without an event name', JSON.stringify({ id: 1, payload: null })],
    ['a message without an id', JSON.stringify({ event: 'status-changed', payload: null })],
  ])('refuses %s', async (_case, text) => {
    const { bridge, received, handler } = await subscribe(new FakeShell(), 'status-changed', 1);
    expect(() => bridge.dispatch(handler, text)).toThrow();
    expect(received).toStrictEqual([]);
  });

  it('delivers events that arrive before the listen answer', async () => {
    const shell = new ManualShell();
    const bridge = createBridge(shell);
    const received: unknown[] = [];
    const subscribing = bridge.listenToEvent('status-changed', (delivery) => received.push(delivery.id));
    const handler = handlerOf(shell.pending[0]?.request);
    bridge.dispatch(handler, message('status-changed', 4, null));
    shell.answer('plugin:event|listen', 4);
    await subscribing;
    expect(received).toStrictEqual([4]);
  });

  it('drops the callback when the shell refuses to listen', async () => {
    const shell = new FakeShell().fail('plugin:event|listen', 'event.listen not allowed on window "preview"');
    const bridge = createBridge(shell);
    const received: unknown[] = [];
    await expect(bridge.listenToEvent('status-changed', (delivery) => received.push(delivery))).rejects.toBe(
      'event.listen not allowed on window "preview"',
    );
    bridge.dispatch(handlerOf(shell.requests[0]), message('status-changed', 1, null));
    expect(received).toStrictEqual([]);
  });

  it('refuses a listen answer that is not an event id', async () => {
    const bridge = createBridge(new FakeShell().answer('plugin:event|listen', 'seven'));
    await expect(bridge.listenToEvent('status-changed', () => undefined)).rejects.toBeInstanceOf(MalformedReplyError);
  });
});

describe('unsubscribe', () => {
  it('asks the shell to unlisten with the event and its id', async () => {
    const shell = new FakeShell().answer('plugin:event|unlisten', null);
    const { unsubscribe } = await subscribe(shell, 'owner-lock', 12);
    await unsubscribe();
    expect(shell.requests.at(-1)).toMatchObject({
      cmd: 'plugin:event|unlisten',
      args: { event: 'owner-lock', eventId: 12 },
    });
  });

  it('stops local deliveries before the shell has answered', async () => {
    const shell = new ManualShell();
    const bridge = createBridge(shell);
    const received: unknown[] = [];
    const subscribing = bridge.listenToEvent('status-changed', (delivery) => received.push(delivery.id));
    const handler = handlerOf(shell.answer('plugin:event|listen', 5));
    const unsubscribe = await subscribing;

    const unsubscribing = unsubscribe();
    bridge.dispatch(handler, message('status-changed', 5, null));
    expect(shell.pending.map((entry) => entry.request.cmd)).toStrictEqual(['plugin:event|unlisten']);
    shell.answer('plugin:event|unlisten', null);
    await unsubscribing;
    expect(received).toStrictEqual([]);
  });

  it('tells the shell only once when called twice', async () => {
    const shell = new FakeShell().answer('plugin:event|unlisten', null);
    const { unsubscribe } = await subscribe(shell, 'status-changed', 2);
    await unsubscribe();
    await unsubscribe();
    expect(shell.requests.filter((request) => request.cmd === 'plugin:event|unlisten')).toHaveLength(1);
  });

  it('passes on a failed unlisten', async () => {
    const shell = new FakeShell().fail('plugin:event|unlisten', 'gone');
    const { unsubscribe } = await subscribe(shell, 'status-changed', 2);
    await expect(unsubscribe()).rejects.toBe('gone');
  });
});

describe('the page bridge', () => {
  it('takes deliveries through window.__HALYX_BRIDGE__.dispatch', async () => {
    const shell = new FakeShell().answer('plugin:event|listen', 21).install();
    const received: BridgeEvent[] = [];
    await listenToEvent('enrollment-link', (delivery) => received.push(delivery));
    globalThis.__HALYX_BRIDGE__?.dispatch(
      handlerOf(shell.requests[0]),
      message('enrollment-link', 21, 'quenmarlo://x'),
    );
    expect(received).toStrictEqual([{ event: 'enrollment-link', id: 21, payload: 'quenmarlo://x' }]);
  });
});
