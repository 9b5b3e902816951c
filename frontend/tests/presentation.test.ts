import { beforeAll, describe, expect, it } from 'vitest';
import { AgentCommandError } from '../src/commands.ts';
import {
  clockTime,
  countText,
  dayText,
  durationText,
  errorText,
  longDate,
  minutesText,
  monthName,
  shortDate,
} from '../src/presentation.ts';

// The expected texts below are New York local times; `npm test` sets TZ.
beforeAll(() => {
  expect(Intl.DateTimeFormat().resolvedOptions().timeZone).toBe('America/New_York');
});

const NBSP = '\u00a0';

describe('minutesText', () => {
  it.each([
    [0, '0m'],
    [45, '45m'],
    [59.9, '59m'],
    [60, '1h'],
    [61, '1h 01m'],
    [65, '1h 05m'],
    [120, '2h'],
    [125.5, '2h 05m'],
    [-5, '0m'],
    [-0.5, '0m'],
    [1500, '25h'],
    [1510, '25h 10m'],
  ])('%s minutes read %s', (minutes, text) => {
    expect(minutesText(minutes)).toBe(text);
  });
});

describe('durationText', () => {
  it.each([
    [0, '0m'],
    [59, '0m'],
    [60, '1m'],
    [3599, '59m'],
    [3600, '1h'],
    [3660, '1h 01m'],
    [90_000, '25h'],
    [-30, '0m'],
  ])('%s seconds read %s', (seconds, text) => {
    expect(durationText(seconds)).toBe(text);
  });
});

describe('clockTime', () => {
  it.each([
    ['noon', new Date(2026, 11, 18, 12, 0).getTime(), `12:00${NBSP}PM`],
    ['midnight', new Date(2026, 11, 18, 0, 0).getTime(), `12:00${NBSP}AM`],
    ['a morning minute', new Date(2026, 11, 18, 9, 5).getTime(), `9:05${NBSP}AM`],
    ['the last minute of the day', new Date(2026, 11, 18, 23, 59, 59).getTime(), `11:59${NBSP}PM`],
    // 17:00 UTC is noon in New York in winter and 1 PM in summer.
    ['a winter UTC moment', Date.UTC(2026, 11, 18, 17, 0), `12:00${NBSP}PM`],
    ['a summer UTC moment', Date.UTC(2026, 6, 1, 17, 0), `1:00${NBSP}PM`],
    ['the first minute after the spring change', Date.UTC(2026, 2, 8, 7, 0), `3:00${NBSP}AM`],
  ])('%s', (_case, moment, text) => {
    expect(clockTime(moment)).toBe(text);
  });

  it('uses only the no-break space before the day period', () => {
    const text = clockTime(new Date(2026, 11, 18, 12, 0).getTime());
    expect(text).not.toMatch(/[ \u202f]/);
  });
});

describe('dates', () => {
  const friday = new Date(2026, 11, 18, 15, 30).getTime();
  // 03:00 UTC on the 19th is still the evening of the 18th in New York.
  const fridayEveningInUtc = Date.UTC(2026, 11, 19, 3, 0);

  it.each([
    ['shortDate', shortDate, friday, 'Fri, Dec 18'],
    ['shortDate (local day, not UTC)', shortDate, fridayEveningInUtc, 'Fri, Dec 18'],
    ['longDate', longDate, friday, 'Friday, December 18'],
    ['longDate (local day, not UTC)', longDate, fridayEveningInUtc, 'Friday, December 18'],
    ['monthName', monthName, friday, 'December'],
    ['monthName (local month, not UTC)', monthName, Date.UTC(2027, 0, 1, 3, 0), 'December'],
  ])('%s', (_case, present, moment, text) => {
    expect(present(moment)).toBe(text);
  });
});

describe('dayText', () => {
  it.each([
    ['a December day', new Date(2026, 11, 18), '2026-12-18'],
    ['month and day padded', new Date(2026, 0, 5), '2026-01-05'],
    ['a year below 1000 padded', new Date(999, 2, 4), '0999-03-04'],
    ['a moment in milliseconds', new Date(2026, 11, 18, 23, 59).getTime(), '2026-12-18'],
    ["the local year on New Year's Eve", Date.UTC(2027, 0, 1, 3, 0), '2026-12-31'],
  ])('%s', (_case, date, text) => {
    expect(dayText(date)).toBe(text);
  });
});

describe('countText', () => {
  it.each([
    [0, '0 entries'],
    [1, '1 entry'],
    [2, '2 entries'],
  ])('%s', (count, text) => {
    expect(countText(count, 'entry', 'entries')).toBe(text);
  });
});

describe('errorText', () => {
  const fallback = 'Something went wrong. Try again.';
  it.each([
    ['an error', new Error('Disk full'), 'Disk full'],
    ['a command error', new AgentCommandError('The timer is already running'), 'The timer is already running'],
    ['a command error with an empty text', new AgentCommandError(''), ''],
    ['a bare text', 'Disk full', fallback],
    ['an object that only looks like an error', { message: 'Disk full' }, fallback],
    ['undefined', undefined, fallback],
    ['null', null, fallback],
  ])('%s', (_case, thrown, text) => {
    expect(errorText(thrown)).toBe(text);
  });
});
