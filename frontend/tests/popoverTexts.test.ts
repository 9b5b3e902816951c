import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import type { StatusState } from '../src/api/feeds.ts';
import type { AgentStatus, AutoStop } from '../src/api/records.ts';
import { fingerprintLines } from '../src/views/connection/EnrollmentReview.tsx';
import { isBlocking } from '../src/views/connection/stateProblems.ts';
import { shownTotal, type KeptTotal } from '../src/views/popover/keptTotal.ts';
import { autoStopTexts } from '../src/views/popover/Notices.tsx';
import { pomodoroRound, type PomodoroGuard } from '../src/views/popover/pomodoroPoll.ts';
import { cadenceText, screenshotRow, syncRow } from '../src/views/popover/texts.ts';
import { coveredMinutes } from '../src/views/PreviewView.tsx';
import { block, plan, status, totals } from './fixtures.ts';
import { FakeShell } from './fakeShell.ts';

beforeAll(() => {
  expect(Intl.DateTimeFormat().resolvedOptions().timeZone).toBe('America/New_York');
});

afterEach(() => {
  vi.unstubAllGlobals();
});

const NBSP = '\u00a0';
const nineFive = new Date(2026, 11, 14, 9, 5).getTime();

describe('screenshot row', () => {
  it.each<[string | null, string]>([
    ['every_5_min', 'every 5 min'],
    ['every_10_min', 'every 10 min'],
    ['random_15_min', 'once every 15 min'],
    ['time_only', 'off'],
    ['hourly', ''],
    ['toString', ''],
    [null, ''],
  ])('the template %s has the cadence "%s"', (template, cadence) => {
    expect(cadenceText(template)).toBe(cadence);
  });

  it.each<[AgentStatus['captureState'], string, string]>([
    ['active', 'On, every 10 min', 'plain'],
    ['off', 'Off for this organization', 'plain'],
    ['no_permission', 'Needs permission', 'warning'],
    ['wayland_unsupported', 'Not available on Wayland', 'warning'],
    ['key_changed', 'Stopped, key changed', 'danger'],
  ])('%s reads "%s" in the %s tone', (state, text, tone) => {
    expect(screenshotRow(state, 'every_10_min')).toStrictEqual({ text, tone });
  });
});

describe('sync row', () => {
  it.each<[string, Partial<AgentStatus>, string, string]>([
    ['nothing pending', {}, 'Up to date', 'plain'],
    ['entries and screenshots pending', { pending: { entries: 2, screenshots: 3 } }, 'Uploading · 5 left', 'plain'],
    ['a state problem while online', { stateProblem: 'keychain_unavailable' }, 'Paused', 'warning'],
    [
      'offline with work waiting',
      { connection: 'offline', pending: { entries: 1, screenshots: 0 } },
      'Offline · 1 waiting to upload',
      'warning',
    ],
    ['the server unavailable', { connection: 'server_unavailable' }, 'Server unavailable', 'warning'],
  ])('%s', (_case, change, text, tone) => {
    expect(syncRow(status(change))).toStrictEqual({ text, tone });
  });
});

describe('auto-stop notice texts', () => {
  it.each<[AutoStop, 'popover' | 'today', string, string]>([
    [
      { reason: 'idle', atMs: nineFive, idleMinutes: 1 },
      'popover',
      `Timer paused at 9:05${NBSP}AM`,
      `No activity for 1 minute. Time after 9:05${NBSP}AM is not counted.`,
    ],
    [
      { reason: 'idle', atMs: nineFive, idleMinutes: 12 },
      'today',
      `Timer paused at 9:05${NBSP}AM`,
      `No activity for 12 minutes. Time after 9:05${NBSP}AM is not counted. Start the timer when you're back.`,
    ],
    [
      { reason: 'sleep', atMs: nineFive, idleMinutes: null },
      'today',
      `Timer paused at 9:05${NBSP}AM`,
      "Your computer went to sleep. Time while it slept is not counted. Start the timer when you're back.",
    ],
    [
      { reason: 'closed', atMs: nineFive, idleMinutes: null },
      'today',
      `Timer stopped at 9:05${NBSP}AM`,
      `Vostrel Halyx closed while the timer was running. Time after 9:05${NBSP}AM is not counted.`,
    ],
  ])('%o in the %s', (stop, place, title, body) => {
    expect(autoStopTexts(stop, place)).toStrictEqual({ title, body });
  });
});

describe('fingerprint lines', () => {
  it.each<[string, [string, string]]>([
    ['AB12 CD34 EF56 7890', ['AB12 CD34', 'EF56 7890']],
    ['AB12 CD34 EF56 7890 1A2B', ['AB12 CD34 EF56', '7890 1A2B']],
    ['AB12', ['AB12', '']],
    ['AB12  CD34 ', ['AB12', 'CD34']],
  ])('%s', (fingerprint, lines) => {
    expect(fingerprintLines(fingerprint)).toStrictEqual(lines);
  });
});

describe('blocking state problems', () => {
  it.each<[AgentStatus['stateProblem'], boolean]>([
    ['database_unreadable', true],
    ['credential_missing', true],
    ['keychain_unavailable', false],
    ['client_unavailable', false],
    [null, false],
  ])('%s blocks: %s', (problem, blocks) => {
    expect(isBlocking(problem)).toBe(blocks);
  });
});

describe('covered minutes of a preview', () => {
  it.each<[number, number]>([
    [0, 1],
    [20_000, 1],
    [89_999, 1],
    [90_000, 2],
    [600_000, 10],
    [-60_000, 1],
  ])('%s ms covered remove %s minutes', (span, minutes) => {
    expect(coveredMinutes({ coversFromMs: 1_000_000, capturedAtMs: 1_000_000 + span })).toBe(minutes);
  });
});

describe('the shown period total', () => {
  const starts = { weekStartMs: 100, monthStartMs: 50 };
  const ready = (
    change: Partial<AgentStatus>,
    seconds: number,
    period: 'week' | 'month' = 'week',
  ): Extract<StatusState, { kind: 'ready' }> => ({
    kind: 'ready',
    status: status(change),
    totals: { kind: 'ready', totals: totals({ seconds, period }), starts },
    fetchedAt: 1_000,
  });
  const kept = (seconds: number, key = 'week:100:50'): KeptTotal => ({ key, seconds });

  it.each<[string, ReturnType<typeof ready>, KeptTotal | null, number, boolean, number | null]>([
    ['the answer as it stands', ready({}, 3600), null, 1_000, true, 3600],
    ['counted on while running', ready({ running: true, startedAtMs: 0 }, 3600), null, 31_000, true, 3630],
    ['not counted on when not live', ready({ running: true, startedAtMs: 0 }, 3600), null, 31_000, false, 3600],
    [
      'a lower figure while entries upload keeps the shown one',
      ready({ pending: { entries: 1, screenshots: 0 } }, 3000),
      kept(3600),
      1_000,
      true,
      3600,
    ],
    [
      'a higher figure while entries upload',
      ready({ pending: { entries: 1, screenshots: 0 } }, 4000),
      kept(3600),
      1_000,
      true,
      4000,
    ],
    ['a lower figure once nothing is pending', ready({}, 3000), kept(3600), 1_000, true, 3000],
    [
      'a lower figure for another period',
      ready({ pending: { entries: 1, screenshots: 0 } }, 3000, 'month'),
      kept(3600),
      1_000,
      true,
      3000,
    ],
    [
      'screenshots pending do not hold the figure',
      ready({ pending: { entries: 0, screenshots: 4 } }, 3000),
      kept(3600),
      1_000,
      true,
      3000,
    ],
  ])('%s', (_case, state, previous, now, live, seconds) => {
    expect(shownTotal(state, now, previous, live)?.seconds ?? null).toBe(seconds);
  });

  it('is none while the totals are unavailable', () => {
    expect(shownTotal({ ...ready({}, 1), totals: { kind: 'unavailable' } }, 0, kept(5), true)).toBeNull();
  });
});

describe('a round of the Pomodoro poll', () => {
  // Monday 14 December 2026 in New York.
  const at = (hours: number, minutes: number) => new Date(2026, 11, 14, hours, minutes).getTime();
  const pomodoro = block({ start: 540, end: 660, pomodoro: { work_minutes: 25, break_minutes: 5 } });

  it.each<[string, (shell: FakeShell) => FakeShell, number | null, number, number | null, number | null]>([
    [
      'starts the break once the work stretch has passed',
      (s) => s.answer('today_plan', plan({ blocks: [pomodoro] })),
      null,
      at(10, 6),
      5,
      at(9, 40),
    ],
    [
      'a break cut by the block end is at least 1 minute',
      (s) => s.answer('today_plan', plan({ blocks: [pomodoro] })),
      null,
      at(10, 59) + 30_000,
      1,
      at(9, 40),
    ],
    [
      'waits while the stretch runs',
      (s) => s.answer('today_plan', plan({ blocks: [pomodoro] })),
      null,
      at(10, 4),
      null,
      null,
    ],
    [
      'does nothing with an open break',
      (s) =>
        s.answer('today_plan', plan({ blocks: [pomodoro], openBreak: { kind: 'meal', startedAtMs: 0, endsAtMs: 1 } })),
      null,
      at(10, 6),
      null,
      null,
    ],
    [
      'does nothing once this run had its break',
      (s) => s.answer('today_plan', plan({ blocks: [pomodoro] })),
      at(9, 40),
      at(10, 6),
      null,
      at(9, 40),
    ],
    [
      'does nothing for a block without a Pomodoro',
      (s) => s.answer('today_plan', plan({ blocks: [block()] })),
      null,
      at(10, 6),
      null,
      null,
    ],
    [
      'clears the guard when the plan cannot be read',
      (s) => s.fail('today_plan', 'no'),
      at(9, 40),
      at(10, 6),
      null,
      null,
    ],
    [
      'clears the guard when the start fails',
      (s) => s.answer('today_plan', plan({ blocks: [pomodoro] })).fail('start_pomodoro_break', 'no'),
      null,
      at(10, 6),
      5,
      null,
    ],
  ])('%s', async (_case, arrange, guarded, now, minutes, guardAfter) => {
    const shell = arrange(new FakeShell().answer('start_pomodoro_break', null)).install();
    const guard: PomodoroGuard = { startedAtMs: guarded };
    await pomodoroRound(at(9, 40), guard, () => now);
    const starts = shell.requests
      .filter((request) => request.cmd === 'start_pomodoro_break')
      .map((request) => request.args);
    expect(starts).toStrictEqual(minutes === null ? [] : [{ minutes }]);
    expect(guard.startedAtMs).toBe(guardAfter);
  });
});
