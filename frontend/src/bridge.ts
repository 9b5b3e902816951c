// The page's side of the channel to the GTK shell. Commands travel through the
// `halyx` script message handler, which the shell registers with a reply: each
// post returns a promise that settles with exactly one envelope. Events come
// back the other way as calls of `__HALYX_BRIDGE__.dispatch`, carrying only a
// callback number and JSON text, so nothing the shell sends is ever run as code.

/** The message posted to the shell for one command. */
export interface BridgeRequest {
  readonly id: number;
  readonly cmd: string;
  readonly args: Readonly<Record<string, unknown>>;
}

/**
 * Carries one request to the shell and settles with its raw reply envelope.
 * The page uses the WebKit message handler; tests put their own in its place.
 */
export interface BridgeTransport {
  post(request: BridgeRequest): Promise<unknown>;
}

/** One delivery of a back-end event to a listener. */
export interface BridgeEvent {
  readonly event: string;
  readonly id: number;
  readonly payload: unknown;
}

export type EventHandler = (event: BridgeEvent) => void;

/** Stops one subscription; resolves once the shell has dropped the listener. */
export type Unsubscribe = () => Promise<void>;

// Members are function properties, not methods: the page hands them out
// detached from the bridge, which they never need as `this`.
export interface Bridge {
  /**
   * Resolves with the answer's value (an ArrayBuffer for a binary answer), or
   * rejects with the shell's error value.
   */
  readonly invoke: (cmd: string, args?: Readonly<Record<string, unknown>>) => Promise<unknown>;
  readonly listenToEvent: (event: string, handler: EventHandler) => Promise<Unsubscribe>;
  /** Entry point for the shell's event delivery. */
  readonly dispatch: (handler: number, message: string) => void;
}

interface HalyxMessageHandler {
  postMessage(message: BridgeRequest): Promise<unknown>;
}

declare global {
  var webkit: { messageHandlers?: { halyx?: HalyxMessageHandler } } | undefined;
  var __HALYX_BRIDGE__: Readonly<Pick<Bridge, 'dispatch'>> | undefined;
}

/**
 * A reply that is not one of the two envelopes. It is deliberately not a text,
 * so callers show their generic failure rather than a made-up message.
 */
export class MalformedReplyError extends Error {
  override readonly name = 'MalformedReplyError';
}

/** Looks the handler up on every post, so a replaced `window.webkit` is honoured. */
export const webkitTransport: BridgeTransport = {
  async post(request) {
    const handler = globalThis.webkit?.messageHandlers?.halyx;
    if (handler === undefined) {
      throw new Error('The halyx message handler is not available in this page.');
    }
    return await handler.postMessage(request);
  },
};

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function openEnvelope(reply: unknown): unknown {
  if (isRecord(reply)) {
    if (reply['ok'] === true && 'value' in reply) {
      return reply['value'];
    }
    if (reply['ok'] === false && 'error' in reply) {
      throw reply['error'];
    }
  }
  throw new MalformedReplyError('The shell answered with something other than a reply envelope.');
}

/** Where a binary answer's bytes wait; the shell serves them on the app's own scheme. */
const ANSWER_PATH = '/.answer/';

/**
 * A script-message reply cannot carry an ArrayBuffer (WebKit turns one into a
 * plain object), so a binary answer comes as `{ok: true, bytes: path}` and its
 * bytes are fetched from that path, which serves them once.
 */
function bytesPath(reply: unknown): string | undefined {
  if (isRecord(reply) && reply['ok'] === true && typeof reply['bytes'] === 'string') {
    const path = reply['bytes'];
    return path.startsWith(ANSWER_PATH) ? path : undefined;
  }
  return undefined;
}

async function fetchAnswerBytes(path: string): Promise<ArrayBuffer> {
  const response = await fetch(path);
  if (!response.ok) {
    throw new MalformedReplyError('The bytes of the answer could not be fetched.');
  }
  return await response.arrayBuffer();
}

function readEvent(message: string): BridgeEvent {
  const parsed: unknown = JSON.parse(message);
  if (!isRecord(parsed) || typeof parsed['event'] !== 'string' || typeof parsed['id'] !== 'number') {
    throw new TypeError('An event message needs a text "event" and a number "id".');
  }
  return { event: parsed['event'], id: parsed['id'], payload: parsed['payload'] };
}

export function createBridge(transport: BridgeTransport): Bridge {
  let nextRequestId = 1;
  let nextCallback = 1;
  const callbacks = new Map<number, EventHandler>();

  const invoke: Bridge['invoke'] = async (cmd, args = {}) => {
    const id = nextRequestId++;
    const reply = await transport.post({ id, cmd, args });
    const path = bytesPath(reply);
    return path === undefined ? openEnvelope(reply) : await fetchAnswerBytes(path);
  };

  const listenToEvent: Bridge['listenToEvent'] = async (event, handler) => {
    // The callback is in the table before the shell knows its number, so an
    // event sent the moment the listener exists is not lost.
    const callback = nextCallback++;
    callbacks.set(callback, handler);
    let eventId: unknown;
    try {
      eventId = await invoke('plugin:event|listen', {
        event,
        target: { kind: 'Any' },
        handler: callback,
      });
    } catch (reason) {
      callbacks.delete(callback);
      throw reason;
    }
    if (typeof eventId !== 'number') {
      callbacks.delete(callback);
      throw new MalformedReplyError('The shell answered a listen request without an event id.');
    }

    let listening = true;
    return async () => {
      if (!listening) {
        return;
      }
      listening = false;
      // Dropped locally first: deliveries already on their way are ignored
      // while the shell is still being told.
      callbacks.delete(callback);
      await invoke('plugin:event|unlisten', { event, eventId });
    };
  };

  const dispatch: Bridge['dispatch'] = (handler, message) => {
    const callback = callbacks.get(handler);
    if (callback === undefined) {
      // A delivery can cross an unsubscribe that the shell has not seen yet.
      return;
    }
    callback(readEvent(message));
  };

  return { invoke, listenToEvent, dispatch };
}

const pageBridge = createBridge(webkitTransport);

// The shell's delivery expression needs this object from the first event on,
// so it exists as soon as the bundle has loaded.
globalThis.__HALYX_BRIDGE__ = Object.freeze({ dispatch: pageBridge.dispatch });

export const invoke = pageBridge.invoke;
export const listenToEvent = pageBridge.listenToEvent;
