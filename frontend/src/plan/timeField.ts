import { minutesText } from '../presentation.ts';

// The time field's list and its reading of typed times. Times are minutes of
// the local day; the list steps by 5 minutes, and 11:59 PM can only be typed.

export const LAST_MINUTE = 1439;
const STEP = 5;

export interface TimeOption {
  readonly minute: number;
  readonly text: string;
}

export type TimeProblem = 'unreadable' | 'tooEarly';

const two = (value: number): string => String(value).padStart(2, '0');

/** 9:05 AM with a plain space; 0 is 12:00 AM and 720 is 12:00 PM. */
export function timeText(minute: number): string {
  const hours = Math.floor(minute / 60) % 24;
  const hour12 = hours % 12 === 0 ? 12 : hours % 12;
  return `${hour12}:${two(minute % 60)} ${hours < 12 ? 'AM' : 'PM'}`;
}

/** Every 5 minutes from the first time after `bound` (or from midnight) to 11:55 PM. */
export function timeOptions(bound?: number): TimeOption[] {
  const first = bound === undefined ? 0 : Math.floor(bound / STEP) * STEP + STEP;
  const options: TimeOption[] = [];
  for (let minute = first; minute <= LAST_MINUTE; minute += STEP) {
    const text = bound === undefined ? timeText(minute) : `${timeText(minute)} · ${minutesText(minute - bound)}`;
    options.push({ minute, text });
  }
  return options;
}

function normalised(typed: string): string {
  return typed.toLowerCase().replace(/[\s.]/g, '');
}

function typedForms(minute: number): string[] {
  const hours = Math.floor(minute / 60);
  const minutes = two(minute % 60);
  const hour12 = hours % 12 === 0 ? 12 : hours % 12;
  return [`${hour12}${minutes}${hours < 12 ? 'am' : 'pm'}`, `${hours}${minutes}`, `${two(hours)}${minutes}`];
}

/** The options a typed text still fits: 905am, 905, 1730 and 0905 all find theirs. */
export function matchTimeOptions(options: readonly TimeOption[], typed: string): TimeOption[] {
  const text = normalised(typed).replace(':', '');
  if (text === '') {
    return [...options];
  }
  return options.filter((option) => typedForms(option.minute).some((form) => form.startsWith(text)));
}

const TYPED_TIME = /^(?:(\d{1,2}):(\d{2})|(\d{1,4}))(?:([ap])m?)?$/;

/** 9, 930, 0930, 9:30pm, 12 p.m. and 1730 read; 24, 9:5, 13pm and 0am do not. */
export function parseTypedTime(typed: string): number | null {
  const match = TYPED_TIME.exec(normalised(typed));
  if (match === null) {
    return null;
  }
  let hours: number;
  let minutes: number;
  if (match[3] === undefined) {
    hours = Number(match[1]);
    minutes = Number(match[2]);
  } else {
    const digits = match[3];
    hours = Number(digits.length <= 2 ? digits : digits.slice(0, -2));
    minutes = digits.length <= 2 ? 0 : Number(digits.slice(-2));
  }
  if (minutes > 59) {
    return null;
  }
  const period = match[4];
  if (period === undefined) {
    return hours <= 23 ? hours * 60 + minutes : null;
  }
  if (hours < 1 || hours > 12) {
    return null;
  }
  return ((hours % 12) + (period === 'p' ? 12 : 0)) * 60 + minutes;
}

export type TypedTimeResult = { readonly minute: number } | { readonly problem: TimeProblem };

/** A typed time after the bound, else the first option still shown, else why neither. */
export function acceptTypedTime(
  typed: string,
  bound: number | undefined,
  shown: readonly TimeOption[],
): TypedTimeResult {
  const parsed = parseTypedTime(typed);
  if (parsed !== null && (bound === undefined || parsed > bound)) {
    return { minute: parsed };
  }
  const first = shown[0];
  if (first !== undefined) {
    return { minute: first.minute };
  }
  return { problem: parsed === null ? 'unreadable' : 'tooEarly' };
}

export function timeProblemText(problem: TimeProblem, value: number, bound: number | undefined): string {
  return problem === 'unreadable' || bound === undefined
    ? `Type a time like 9:05 AM. It stays at ${timeText(value)}.`
    : `Pick a time after ${timeText(bound)}. It stays at ${timeText(value)}.`;
}

const PAGE = 12;

export type ListKey = 'ArrowDown' | 'ArrowUp' | 'PageDown' | 'PageUp' | 'Home' | 'End';

export function isListKey(key: string): key is ListKey {
  return ['ArrowDown', 'ArrowUp', 'PageDown', 'PageUp', 'Home', 'End'].includes(key);
}

/** The next active position over `count` shown options; none stays none only for an empty list. */
export function moveActiveOption(active: number | null, key: ListKey, count: number): number | null {
  if (count === 0) {
    return null;
  }
  const clamp = (position: number): number => Math.min(count - 1, Math.max(0, position));
  switch (key) {
    case 'ArrowDown':
      return active === null ? 0 : clamp(active + 1);
    case 'ArrowUp':
      return active === null ? count - 1 : clamp(active - 1);
    case 'PageDown':
      return clamp((active ?? -1) + PAGE);
    case 'PageUp':
      return clamp((active ?? count) - PAGE);
    case 'Home':
      return 0;
    case 'End':
      return count - 1;
  }
}

/** Where the list opens at first: the first option at or after the value, else the last. */
export function startingOption(shown: readonly TimeOption[], value: number): number | null {
  if (shown.length === 0) {
    return null;
  }
  const index = shown.findIndex((option) => option.minute >= value);
  return index === -1 ? shown.length - 1 : index;
}

/** Below when it fits there or there is at least as much room below as above. */
export function listPlacement(roomBelow: number, roomAbove: number, listHeight: number): 'below' | 'above' {
  return roomBelow >= listHeight || roomBelow >= roomAbove ? 'below' : 'above';
}
