import { vi } from 'vitest';
import type { BridgeRequest } from '../src/bridge.ts';

/**
 * Stands in for the shell's `halyx` message handler: records every request
 * and answers each with the reply the test queued for its command.
 */
export class FakeShell {
  readonly requests: BridgeRequest[] = [];
  private readonly replies = new Map<string, () => Promise<unknown>>();

  answer(cmd: string, value: unknown): this {
    return this.reply(cmd, { ok: true, value });
  }

  fail(cmd: string, error: unknown): this {
    return this.reply(cmd, { ok: false, error });
  }

  reply(cmd: string, envelope: unknown): this {
    this.replies.set(cmd, () => Promise.resolve(envelope));
    return this;
  }

  /** The post itself fails, as WebKit's does when it cannot send the message. */
  refuse(cmd: string, reason: unknown): this {
    // The shell may reject with any value, and the bridge must cope with each.
    // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors
    this.replies.set(cmd, () => Promise.reject(reason));
    return this;
  }

  readonly post = (request: BridgeRequest): Promise<unknown> => {
    this.requests.push(request);
    const reply = this.replies.get(request.cmd);
    return reply === undefined ? Promise.resolve({ ok: false, error: `Command ${request.cmd} not found` }) : reply();
  };

  /** Makes this fake the page's `window.webkit` until vitest unstubs globals. */
  install(): this {
    vi.stubGlobal('webkit', { messageHandlers: { halyx: { postMessage: this.post } } });
    return this;
  }
}
