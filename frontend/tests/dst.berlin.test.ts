import { beforeAll, describe, expect, it } from 'vitest';
import { localDayOf, localDayStartMs, totalsStarts } from '../src/api/localDay.ts';
import { pomodoroPosition, timeOfDay, wallMinute, workSinceMinutes } from '../src/plan/arithmetic.ts';
import { block } from './fixtures.ts';

// Berlin's two daylight-saving days of 2026: the clocks go from 2:00 to 3:00
// on Sunday 29 March and from 3:00 back to 2:00 on Sunday 25 October.

beforeAll(() => {
  expect(Intl.DateTimeFormat().resolvedOptions().timeZone).toBe('Europe/Berlin');
});

const NBSP = '\u00a0';
const SPRING_MIDNIGHT = Date.UTC(2026, 2, 28, 23);
const AUTUMN_MIDNIGHT = Date.UTC(2026, 9, 24, 22);
const HOUR = 3_600_000;

describe('a daylight-saving day', () => {
  it.each<[string, number, number, ReturnType<typeof localDayOf>]>([
    [
      'spring, before the change',
      Date.UTC(2026, 2, 29, 0, 30),
      SPRING_MIDNIGHT,
      { day: '2026-03-29', weekday: 6, offsetMinutes: 60, minute: 90 },
    ],
    [
      'spring, after the change',
      Date.UTC(2026, 2, 29, 8),
      SPRING_MIDNIGHT,
      { day: '2026-03-29', weekday: 6, offsetMinutes: 120, minute: 600 },
    ],
    [
      'autumn, before the change',
      Date.UTC(2026, 9, 24, 23, 30),
      AUTUMN_MIDNIGHT,
      { day: '2026-10-25', weekday: 6, offsetMinutes: 120, minute: 90 },
    ],
    [
      'autumn, after the change',
      Date.UTC(2026, 9, 25, 9),
      AUTUMN_MIDNIGHT,
      { day: '2026-10-25', weekday: 6, offsetMinutes: 60, minute: 600 },
    ],
  ])("%s: the day starts at local midnight and the minute is the clock's", (_case, moment, midnight, local) => {
    expect(localDayStartMs(moment)).toBe(midnight);
    expect(localDayOf(moment)).toStrictEqual(local);
  });

  it('keeps the week start at the Monday before a change, 23 hours of the day short', () => {
    expect(totalsStarts(Date.UTC(2026, 2, 29, 20))).toStrictEqual({
      weekStartMs: Date.UTC(2026, 2, 22, 23),
      monthStartMs: Date.UTC(2026, 1, 28, 23),
    });
    expect(localDayStartMs(Date.UTC(2026, 2, 30, 12)) - SPRING_MIDNIGHT).toBe(23 * HOUR);
    expect(localDayStartMs(Date.UTC(2026, 9, 26, 12)) - AUTUMN_MIDNIGHT).toBe(25 * HOUR);
  });

  it.each<[string, number, number, number]>([
    ['10:00 on the spring day', Date.UTC(2026, 2, 29, 8), SPRING_MIDNIGHT, 600],
    ['10:00 on the autumn day', Date.UTC(2026, 9, 25, 9), AUTUMN_MIDNIGHT, 600],
    ['23:45 of the day before the spring day', Date.UTC(2026, 2, 28, 22, 45), SPRING_MIDNIGHT, -15],
  ])('the plan minute of %s is %s', (_case, moment, midnight, minute) => {
    expect(wallMinute(moment, midnight)).toBe(minute);
    expect(workSinceMinutes({ running: true, startedAtMs: moment }, midnight)).toBe(minute);
  });

  it('puts a Pomodoro break where the clock on the wall says it is', () => {
    const morning = block({ start: 540, end: 660, pomodoro: { work_minutes: 25, break_minutes: 5 } });
    // 9:40 to 10:05 local on the spring day: the break is due, as on any other day.
    const started = wallMinute(Date.UTC(2026, 2, 29, 7, 40), SPRING_MIDNIGHT);
    const now = wallMinute(Date.UTC(2026, 2, 29, 8, 5), SPRING_MIDNIGHT);
    expect(pomodoroPosition(morning, now, started)).toMatchObject({ onBreak: true, switchesAt: 610 });
  });

  it.each<[number, number, string]>([
    [SPRING_MIDNIGHT, 9 * 60, `9:00${NBSP}AM`],
    [AUTUMN_MIDNIGHT, 9 * 60, `9:00${NBSP}AM`],
    [AUTUMN_MIDNIGHT, 1440, `12:00${NBSP}AM`],
  ])('timeOfDay on the day starting %s of minute %s is %s', (today, minute, text) => {
    expect(timeOfDay(minute, today + HOUR)).toBe(text);
  });
});
