import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { liveTodaySeconds, PLAN_RELOAD_MS, StatusFeed, TodayPlanFeed } from '../src/api/feeds.ts';
import { plan, status, totals } from './fixtures.ts';
import { FakeShell } from './fakeShell.ts';

// The feeds against the page bridge and a fake shell, on a fake clock.

const NOW = new Date(2026, 11, 14, 10, 0).getTime();

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(NOW);
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

function listening(shell: FakeShell): FakeShell {
  return shell.answer('plugin:event|listen', 7).answer('plugin:event|unlisten', null);
}

/** Delivers "status-changed" to every listener the page registered. */
function statusChanged(shell: FakeShell): void {
  for (const request of shell.requests.filter((r) => r.cmd === 'plugin:event|listen')) {
    globalThis.__HALYX_BRIDGE__?.dispatch(
      request.args['handler'] as number,
      JSON.stringify({ event: 'status-changed', id: 7, payload: null }),
    );
  }
}

const count = (shell: FakeShell, cmd: string) => shell.requests.filter((r) => r.cmd === cmd).length;

describe('StatusFeed', () => {
  it.each<[string, (shell: FakeShell) => FakeShell, unknown]>([
    [
      'status and totals',
      (shell) => shell.answer('agent_status', status()).answer('agent_totals', totals()),
      {
        kind: 'ready',
        status: status(),
        fetchedAt: NOW,
        totals: {
          kind: 'ready',
          totals: totals(),
          starts: { weekStartMs: new Date(2026, 11, 14).getTime(), monthStartMs: new Date(2026, 11, 1).getTime() },
        },
      },
    ],
    [
      'the status with totals unavailable when the totals fail',
      (shell) => shell.answer('agent_status', status()).fail('agent_totals', 'offline'),
      { kind: 'ready', status: status(), fetchedAt: NOW, totals: { kind: 'unavailable' } },
    ],
    [
      'the status with totals unavailable when they have the wrong shape',
      (shell) => shell.answer('agent_status', status()).answer('agent_totals', { period: 'day' }),
      { kind: 'ready', status: status(), fetchedAt: NOW, totals: { kind: 'unavailable' } },
    ],
    [
      "the back end's text when the status fails",
      (shell) => shell.fail('agent_status', 'local database error: disk I/O').answer('agent_totals', totals()),
      { kind: 'error', message: 'local database error: disk I/O' },
    ],
  ])('shows %s', async (_case, arrange, state) => {
    arrange(new FakeShell()).install();
    const feed = new StatusFeed();
    expect(feed.state).toStrictEqual({ kind: 'loading' });
    await feed.load();
    expect(feed.state).toStrictEqual(state);
  });

  it('loads again on every "status-changed", ticks every second and stops both', async () => {
    const shell = listening(
      new FakeShell().answer('agent_status', status()).answer('agent_totals', totals()),
    ).install();
    const feed = new StatusFeed();
    const stop = feed.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(count(shell, 'agent_status')).toBe(1);

    statusChanged(shell);
    await vi.advanceTimersByTimeAsync(0);
    expect(count(shell, 'agent_status')).toBe(2);
    expect(count(shell, 'agent_totals')).toBe(2);

    await vi.advanceTimersByTimeAsync(3000);
    expect(feed.now).toBe(NOW + 3000);

    stop();
    await vi.advanceTimersByTimeAsync(0);
    expect(shell.requests.filter((r) => r.cmd === 'plugin:event|unlisten').map((r) => r.args)).toStrictEqual([
      { event: 'status-changed', eventId: 7 },
    ]);
    await vi.advanceTimersByTimeAsync(5000);
    expect(feed.now).toBe(NOW + 3000);
  });

  it('unsubscribes when stopped before the shell has answered the listen request', async () => {
    const shell = new FakeShell().answer('agent_status', status()).answer('agent_totals', totals());
    let answerListen: (reply: unknown) => void = () => undefined;
    const post = shell.post;
    vi.stubGlobal('webkit', {
      messageHandlers: {
        halyx: {
          postMessage: (request: { cmd: string }) =>
            request.cmd === 'plugin:event|listen'
              ? new Promise((settle) => {
                  answerListen = settle;
                })
              : post(request as never),
        },
      },
    });
    shell.answer('plugin:event|unlisten', null);
    const stop = new StatusFeed().start();
    stop();
    answerListen({ ok: true, value: 3 });
    await vi.advanceTimersByTimeAsync(0);
    expect(shell.requests.filter((r) => r.cmd === 'plugin:event|unlisten').map((r) => r.args)).toStrictEqual([
      { event: 'status-changed', eventId: 3 },
    ]);
  });
});

describe('liveTodaySeconds', () => {
  it.each<[string, boolean, number, number]>([
    ['counts on while running', true, NOW + 2500, 3602.5],
    ['never counts back for a clock behind the answer', true, NOW - 9000, 3600],
    ['stands still while paused', false, NOW + 60_000, 3600],
  ])('%s', (_case, running, now, seconds) => {
    expect(liveTodaySeconds(status({ running, todaySeconds: 3600 }), NOW, now)).toBe(seconds);
  });
});

describe('TodayPlanFeed', () => {
  it('keeps the last plan when a load fails and clears the error on the next success', async () => {
    const shell = new FakeShell().answer('today_plan', plan()).install();
    const feed = new TodayPlanFeed();
    expect(feed.minute).toBe(600);
    await feed.load();
    expect(feed.plan).toStrictEqual(plan());

    vi.setSystemTime(NOW + 5 * 60_000);
    shell.fail('today_plan', 'the local database lock is poisoned');
    await feed.load();
    expect(feed.plan).toStrictEqual(plan());
    expect(feed.error).toBe('the local database lock is poisoned');
    expect(feed.minute).toBe(600);

    shell.answer('today_plan', plan({ edited: true }));
    await feed.load();
    expect(feed).toMatchObject({ plan: plan({ edited: true }), error: null, minute: 605 });
  });

  it('loads when started, on "status-changed" and every 30 seconds', async () => {
    const shell = listening(new FakeShell().answer('today_plan', plan())).install();
    const stop = new TodayPlanFeed().start();
    await vi.advanceTimersByTimeAsync(0);
    expect(count(shell, 'today_plan')).toBe(1);
    await vi.advanceTimersByTimeAsync(PLAN_RELOAD_MS);
    expect(count(shell, 'today_plan')).toBe(2);
    statusChanged(shell);
    await vi.advanceTimersByTimeAsync(0);
    expect(count(shell, 'today_plan')).toBe(3);
    stop();
    await vi.advanceTimersByTimeAsync(PLAN_RELOAD_MS * 2);
    expect(count(shell, 'today_plan')).toBe(3);
  });
});
