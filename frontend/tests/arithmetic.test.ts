import { beforeAll, describe, expect, it } from 'vitest';
import type { Block, WorkMinimum } from '../src/api/records.ts';
import {
  blockState,
  breakMinutesOf,
  countdownText,
  currentBlock,
  dayMinimumMinutes,
  daysText,
  nextBlock,
  nextWorkBlock,
  pomodoroBreakOver,
  pomodoroPlan,
  pomodoroPosition,
  sortByStart,
  timeOfDay,
  toggleDay,
  weekMinimumMinutes,
  workMinutesOf,
  workSinceMinutes,
  type PomodoroPosition,
} from '../src/plan/arithmetic.ts';
import { block } from './fixtures.ts';

beforeAll(() => {
  expect(Intl.DateTimeFormat().resolvedOptions().timeZone).toBe('America/New_York');
});

const NBSP = '\u00a0';
const at = (hours: number, minutes: number) => hours * 60 + minutes;

const morning = block({
  id: 'w1',
  name: 'Morning',
  start: at(9, 0),
  end: at(11, 0),
  pomodoro: { work_minutes: 25, break_minutes: 5 },
});
const lunch = block({ id: 'm1', name: 'Lunch', kind: 'meal', start: at(12, 0), end: at(12, 45) });
const errand = block({ id: 'p1', name: 'Errand', kind: 'personal', start: at(11, 0), end: at(11, 15) });
const afternoon = block({ id: 'w2', name: 'Afternoon', start: at(12, 45), end: at(17, 0) });
const day: Block[] = [afternoon, lunch, morning, errand];

describe('block sums and order', () => {
  it('sorts a copy by start and keeps equal starts in order', () => {
    const a = block({ id: 'a', start: 60, end: 90 });
    const b = block({ id: 'b', start: 30, end: 40 });
    const c = block({ id: 'c', start: 60, end: 70 });
    const list = [a, b, c];
    expect(sortByStart(list).map((x) => x.id)).toStrictEqual(['b', 'a', 'c']);
    expect(list.map((x) => x.id)).toStrictEqual(['a', 'b', 'c']);
  });

  it('adds work, and meal with personal time, apart', () => {
    expect(workMinutesOf(day)).toBe(120 + 255);
    expect(breakMinutesOf(day)).toBe(45 + 15);
    expect(workMinutesOf([block({ start: 100, end: 50 })])).toBe(0);
  });
});

describe('where the day stands', () => {
  it.each<[number, 'done' | 'now' | 'later']>([
    [at(8, 59), 'later'],
    [at(9, 0), 'now'],
    [at(10, 59), 'now'],
    [at(11, 0), 'done'],
  ])('the 9 to 11 block at minute %s is %s', (minute, state) => {
    expect(blockState(morning, minute)).toBe(state);
  });

  it.each<[string, number, string | null, string | null, string | null]>([
    ['before the day', at(8, 0), null, 'Morning', 'Morning'],
    ['in the first block', at(9, 30), 'Morning', 'Afternoon', 'Errand'],
    ['at a block boundary', at(11, 0), 'Errand', 'Afternoon', 'Lunch'],
    ['at lunch', at(12, 10), 'Lunch', 'Afternoon', 'Afternoon'],
    ['when a work block starts now', at(12, 45), 'Afternoon', 'Afternoon', null],
    ['after the day', at(18, 0), null, null, null],
  ])('%s: current, next work and next block', (_case, minute, current, nextWork, next) => {
    expect(currentBlock(day, minute)?.name ?? null).toBe(current);
    expect(nextWorkBlock(day, minute)?.name ?? null).toBe(nextWork);
    expect(nextBlock(day, minute)?.name ?? null).toBe(next);
  });

  it('takes the first running block in the order given', () => {
    const overlapping = [block({ name: 'Late', start: 100, end: 200 }), block({ name: 'Early', start: 50, end: 200 })];
    expect(currentBlock(overlapping, 150)?.name).toBe('Late');
    expect(currentBlock(sortByStart(overlapping), 150)?.name).toBe('Early');
  });
});

describe('pomodoroPlan', () => {
  it.each<[number, number, number, number, number]>([
    [100, 25, 5, 4, 85],
    [120, 25, 5, 4, 100],
    [20, 25, 5, 1, 20],
    [60, 25, 0, 3, 60],
    [0, 25, 5, 0, 0],
    [60, 0, 0, 0, 0],
  ])('%s minutes at %s/%s: %s cycles, %s work minutes', (length, work, rest, cycles, workMinutes) => {
    expect(pomodoroPlan(length, work, rest)).toStrictEqual({ cycles, workMinutes });
  });
});

describe('pomodoroPosition', () => {
  const position = (
    cycle: number,
    onBreak: boolean,
    minutesToSwitch: number,
    switchesAt: number,
  ): PomodoroPosition => ({
    cycle,
    cycles: 4,
    onBreak,
    minutesToSwitch,
    switchesAt,
  });

  it.each<[string, number, number | undefined, PomodoroPosition | null]>([
    ['9:10 by the clock', at(9, 10), undefined, position(1, false, 15, at(9, 25))],
    ['9:27 by the clock', at(9, 27), undefined, position(1, true, 3, at(9, 30))],
    ['9:30 by the clock starts cycle 2', at(9, 30), undefined, position(2, false, 25, at(9, 55))],
    ['10:58 by the clock, cut by the block end', at(10, 58), undefined, position(4, true, 2, at(11, 0))],
    ['10:00 from a 9:40 start', at(10, 0), at(9, 40), position(3, false, 5, at(10, 5))],
    ['10:05 from a 9:40 start', at(10, 5), at(9, 40), position(3, true, 5, at(10, 10))],
    ['10:30 from a 9:40 start, still on break', at(10, 30), at(9, 40), position(4, true, 5, at(10, 35))],
    ['9:20 from a start before the block', at(9, 20), at(8, 30), position(1, false, 5, at(9, 25))],
    ['a fractional minute from the timer', at(10, 5) + 0.5, at(9, 40), position(3, true, 5, at(10, 10))],
    ['a break that the block end cuts', at(10, 58) + 0.25, at(10, 30), position(4, true, 2, at(11, 0))],
    ['the block end', at(11, 0), undefined, null],
    ['before the block', at(8, 59), undefined, null],
  ])('%s', (_case, minute, workSince, expected) => {
    expect(pomodoroPosition(morning, minute, workSince)).toStrictEqual(expected);
  });

  it.each<[string, Block]>([
    ['no Pomodoro', block()],
    ['a Pomodoro of 0 and 0 minutes', block({ pomodoro: { work_minutes: 0, break_minutes: 0 } })],
  ])('gives none for a block with %s', (_case, plain) => {
    expect(pomodoroPosition(plain, at(9, 30))).toBeNull();
  });
});

describe('the timer and breaks', () => {
  const dayStart = new Date(2026, 11, 14).getTime();

  it.each<[string, boolean, number | null, number | null]>([
    ['a run started at 9:30', true, dayStart + at(9, 30) * 60_000 + 30_000, at(9, 30) + 0.5],
    ['a run from before midnight', true, dayStart - 15 * 60_000, -15],
    ['a paused timer', false, dayStart, null],
    ['a run without a start', true, null, null],
  ])('workSinceMinutes of %s', (_case, running, startedAtMs, minute) => {
    expect(workSinceMinutes({ running, startedAtMs }, dayStart)).toBe(minute);
  });

  it.each<['pomodoro' | 'meal', number, boolean]>([
    ['pomodoro', 999, false],
    ['pomodoro', 1000, true],
    ['meal', 2000, false],
  ])('a %s break ending at 1000 is over at %s: %s', (kind, now, over) => {
    expect(pomodoroBreakOver({ kind, startedAtMs: 0, endsAtMs: 1000 }, now)).toBe(over);
  });
});

describe('minimums and weekdays', () => {
  const weekdays = 0b0011111;
  const daily: WorkMinimum = { mode: 'day', minutes: 480, workDays: weekdays };
  const weekly: WorkMinimum = { mode: 'week', minutes: 2400, workDays: weekdays };

  it.each<[string, WorkMinimum | null, number, number | null, number | null]>([
    ['a daily minimum on a Monday', daily, 0, 480, 2400],
    ['a daily minimum on a Saturday', daily, 5, 0, 2400],
    ['a weekly minimum', weekly, 0, null, 2400],
    ['no minimum', null, 0, null, null],
  ])('%s', (_case, minimum, weekday, dayMinutes, weekMinutes) => {
    expect(dayMinimumMinutes(minimum, weekday)).toBe(dayMinutes);
    expect(weekMinimumMinutes(minimum)).toBe(weekMinutes);
  });

  it.each<[string, number, string | null]>([
    ['Monday to Friday', 0b0011111, 'Mon to Fri'],
    ['Monday, Wednesday, Friday', 0b0010101, 'Mon, Wed, Fri'],
    ['Saturday and Sunday', 0b1100000, 'Sat to Sun'],
    ['Sunday and Monday, which do not wrap', 0b1000001, 'Mon, Sun'],
    ['Thursday alone', 0b0001000, 'Thu'],
    ['every day', 0b1111111, 'Mon to Sun'],
    ['no day', 0, null],
  ])('daysText of %s', (_case, days, text) => {
    expect(daysText(days)).toBe(text);
  });

  it('toggles one weekday at a time', () => {
    expect(toggleDay(0b0011111, 6)).toBe(0b1011111);
    expect(toggleDay(0b1011111, 0)).toBe(0b1011110);
  });
});

describe('clock texts', () => {
  const today = new Date(2026, 11, 14, 15, 0).getTime();

  it.each<[number, string]>([
    [0, `12:00${NBSP}AM`],
    [at(9, 5), `9:05${NBSP}AM`],
    [at(12, 0), `12:00${NBSP}PM`],
    [at(23, 59), `11:59${NBSP}PM`],
    [1440, `12:00${NBSP}AM`],
  ])('timeOfDay of minute %s is %s', (minute, text) => {
    expect(timeOfDay(minute, today)).toBe(text);
  });

  it.each<[number, string]>([
    [4_500_000, '75:00'],
    [1, '0:01'],
    [59_001, '1:00'],
    [61_000, '1:01'],
    [0, '0:00'],
    [-5_000, '0:00'],
  ])('countdownText of %s ms is %s', (ms, text) => {
    expect(countdownText(ms)).toBe(text);
  });
});
