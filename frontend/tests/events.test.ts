import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  onEnrollmentLink,
  onOwnerLock,
  onStatusChanged,
  onTodayBreak,
  onTodayCloseRequested,
} from '../src/api/events.ts';
import { FakeShell } from './fakeShell.ts';

// Each event helper against the page bridge: what it subscribes to and what
// its handler is given for each payload.

afterEach(() => {
  vi.unstubAllGlobals();
});

type Subscribe = (handler: (value?: unknown) => void) => Promise<() => Promise<void>>;

async function deliveries(subscribe: Subscribe, payloads: unknown[]) {
  const shell = new FakeShell().answer('plugin:event|listen', 9).answer('plugin:event|unlisten', null).install();
  const received: unknown[] = [];
  const unsubscribe = await subscribe((value) => received.push(value));
  const listen = shell.requests[0];
  for (const payload of payloads) {
    globalThis.__HALYX_BRIDGE__?.dispatch(
      listen?.args['handler'] as number,
      JSON.stringify({ event: listen?.args['event'], id: 9, payload }),
    );
  }
  await unsubscribe();
  return { event: listen?.args['event'], received, unlisten: shell.requests[1]?.args };
}

describe('event helpers', () => {
  it.each<[string, Subscribe, string, unknown[], unknown[]]>([
    ['onStatusChanged reads nothing', onStatusChanged, 'status-changed', [null, { x: 1 }], [undefined, undefined]],
    [
      'onEnrollmentLink gives the link text',
      onEnrollmentLink,
      'enrollment-link',
      ['https://a/join/t', 5],
      ['https://a/join/t'],
    ],
    [
      'onTodayBreak passes only meal and personal',
      onTodayBreak,
      'today-break',
      ['meal', 'personal', 'Meal', 'pomodoro', null],
      ['meal', 'personal'],
    ],
    ['onTodayCloseRequested reads nothing', onTodayCloseRequested, 'today-close-requested', [null], [undefined]],
    [
      'onOwnerLock passes the payload unchanged',
      onOwnerLock,
      'owner-lock',
      ['idle', 'slept', 'closed'],
      ['idle', 'slept', 'closed'],
    ],
  ])('%s', async (_case, subscribe, event, payloads, received) => {
    const result = await deliveries(subscribe, payloads);
    expect(result).toStrictEqual({ event, received, unlisten: { event, eventId: 9 } });
  });
});
