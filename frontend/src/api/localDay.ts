import { dayText } from '../presentation.ts';

// Date arguments of the commands. Each follows the time zone the page sees at
// the moment of the call, so a page that stays open across a daylight-saving
// change or a move to another zone asks for the right day.

/** The `LocalDay` argument of the plan commands. */
export interface LocalDay {
  /** 2026-12-14 */
  readonly day: string;
  /** Monday = 0 … Sunday = 6 */
  readonly weekday: number;
  /** East of UTC is positive. */
  readonly offsetMinutes: number;
  /** Minutes after local midnight, seconds dropped. */
  readonly minute: number;
}

export interface TotalsStarts {
  readonly weekStartMs: number;
  readonly monthStartMs: number;
}

/** Monday = 0 … Sunday = 6, from the system's Sunday-first number. */
export function mondayWeekday(date: Date): number {
  return (date.getDay() + 6) % 7;
}

/** Local midnight of the moment's calendar day. */
export function localDayStartMs(moment: number = Date.now()): number {
  const date = new Date(moment);
  return new Date(date.getFullYear(), date.getMonth(), date.getDate()).getTime();
}

export function localDayOf(moment: number = Date.now()): LocalDay {
  const date = new Date(moment);
  return {
    day: dayText(date),
    weekday: mondayWeekday(date),
    // The platform's offset is west-positive; the back end's is east-positive.
    offsetMinutes: -date.getTimezoneOffset() || 0,
    minute: date.getHours() * 60 + date.getMinutes(),
  };
}

export function totalsStarts(moment: number = Date.now()): TotalsStarts {
  const date = new Date(moment);
  return {
    weekStartMs: new Date(date.getFullYear(), date.getMonth(), date.getDate() - mondayWeekday(date)).getTime(),
    monthStartMs: new Date(date.getFullYear(), date.getMonth(), 1).getTime(),
  };
}
