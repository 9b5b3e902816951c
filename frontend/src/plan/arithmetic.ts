import type { Block, OpenBreak, WorkMinimum } from '../api/records.ts';
import { clockTime } from '../presentation.ts';

// What the front end says about a day plan, computed from its blocks and the
// clock. Block times are minutes of the local day (wall-clock minutes).

export type BlockState = 'done' | 'now' | 'later';

export interface PomodoroPosition {
  /** 1-based, counted by the clock from the block's start. */
  readonly cycle: number;
  readonly cycles: number;
  readonly onBreak: boolean;
  readonly minutesToSwitch: number;
  /** Minute of the day at which work turns into break or back. */
  readonly switchesAt: number;
}

export const dayAbbreviations = ['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun'] as const;

export function blockMinutes(block: Pick<Block, 'start' | 'end'>): number {
  return Math.max(0, block.end - block.start);
}

/** A sorted copy; blocks that start together keep their order. */
export function sortByStart<T extends Pick<Block, 'start'>>(blocks: readonly T[]): T[] {
  return [...blocks].sort((a, b) => a.start - b.start);
}

function sumMinutes(blocks: readonly Block[], keep: (block: Block) => boolean): number {
  return blocks.filter(keep).reduce((sum, block) => sum + blockMinutes(block), 0);
}

export function workMinutesOf(blocks: readonly Block[]): number {
  return sumMinutes(blocks, (block) => block.kind === 'work');
}

export function breakMinutesOf(blocks: readonly Block[]): number {
  return sumMinutes(blocks, (block) => block.kind === 'meal' || block.kind === 'personal');
}

export function blockState(block: Pick<Block, 'start' | 'end'>, minute: number): BlockState {
  if (block.end <= minute) {
    return 'done';
  }
  return block.start <= minute ? 'now' : 'later';
}

/** The first running block in the order given; pass a sorted list for the earliest. */
export function currentBlock(blocks: readonly Block[], minute: number): Block | null {
  return blocks.find((block) => blockState(block, minute) === 'now') ?? null;
}

function earliest(blocks: readonly Block[]): Block | null {
  return blocks.reduce<Block | null>((best, block) => (best === null || block.start < best.start ? block : best), null);
}

/** The work block that starts now or next. */
export function nextWorkBlock(blocks: readonly Block[], minute: number): Block | null {
  return earliest(blocks.filter((block) => block.kind === 'work' && block.start >= minute));
}

/** The block of any kind that starts after this minute. */
export function nextBlock(blocks: readonly Block[], minute: number): Block | null {
  return earliest(blocks.filter((block) => block.start > minute));
}

/** Cycles of work and break over a length; the last cycle may be cut short, its work with it. */
export function pomodoroPlan(length: number, work: number, rest: number): { cycles: number; workMinutes: number } {
  const cycle = work + rest;
  if (cycle <= 0 || length <= 0) {
    return { cycles: 0, workMinutes: 0 };
  }
  const cycles = Math.ceil(length / cycle);
  let workMinutes = 0;
  for (let n = 0; n < cycles; n += 1) {
    workMinutes += Math.min(work, length - n * cycle);
  }
  return { cycles, workMinutes };
}

/**
 * Where a Pomodoro block stands at `minute`. Without `workSince` the cycles
 * run by the clock from the block's start. With it (the timer's start) only
 * the first work stretch counts: the break falls due `work` minutes after the
 * later of the block's start and the timer's start, and does not end by itself.
 */
export function pomodoroPosition(block: Block, minute: number, workSince?: number | null): PomodoroPosition | null {
  if (block.pomodoro === null || minute < block.start || minute >= block.end) {
    return null;
  }
  const work = block.pomodoro.work_minutes;
  const rest = block.pomodoro.break_minutes;
  const length = work + rest;
  if (length <= 0) {
    return null;
  }
  const cycle = Math.floor((minute - block.start) / length) + 1;
  const { cycles } = pomodoroPlan(blockMinutes(block), work, rest);
  if (workSince === undefined || workSince === null) {
    const into = (minute - block.start) % length;
    const onBreak = into >= work;
    const minutesToSwitch = Math.min(onBreak ? length - into : work - into, block.end - minute);
    return { cycle, cycles, onBreak, minutesToSwitch, switchesAt: minute + minutesToSwitch };
  }
  const due = Math.max(block.start, workSince) + work;
  const onBreak = minute >= due;
  const switchMinute = Math.min(onBreak ? minute + rest : due, block.end);
  return {
    cycle,
    cycles,
    onBreak,
    minutesToSwitch: Math.ceil(switchMinute - minute),
    switchesAt: Math.floor(switchMinute),
  };
}

/** Offset east of UTC, in minutes, in force at a moment. */
function offsetAt(moment: number): number {
  return -new Date(moment).getTimezoneOffset();
}

/**
 * The fractional wall-clock minute of `moment` counted from the local
 * midnight `dayStartMs`; negative before it. On a daylight-saving day the
 * elapsed minutes and the clock's minutes differ by the shift, and plan
 * blocks are in the clock's.
 */
export function wallMinute(moment: number, dayStartMs: number): number {
  return (moment - dayStartMs) / 60_000 + offsetAt(moment) - offsetAt(dayStartMs);
}

/** The minute the running timer started, on the day beginning at `dayStartMs`. */
export function workSinceMinutes(
  status: { readonly running: boolean; readonly startedAtMs: number | null },
  dayStartMs: number,
): number | null {
  return status.running && status.startedAtMs !== null ? wallMinute(status.startedAtMs, dayStartMs) : null;
}

export function pomodoroBreakOver(openBreak: OpenBreak, nowMs: number): boolean {
  return openBreak.kind === 'pomodoro' && nowMs >= openBreak.endsAtMs;
}

export function hasDay(days: number, weekday: number): boolean {
  return (days & (1 << weekday)) !== 0;
}

export function toggleDay(days: number, weekday: number): number {
  return days ^ (1 << weekday);
}

export function dayMinimumMinutes(minimum: WorkMinimum | null, weekday: number): number | null {
  if (minimum === null || minimum.mode === 'week') {
    return null;
  }
  return hasDay(minimum.workDays, weekday) ? minimum.minutes : 0;
}

export function weekMinimumMinutes(minimum: WorkMinimum | null): number | null {
  if (minimum === null) {
    return null;
  }
  if (minimum.mode === 'week') {
    return minimum.minutes;
  }
  return dayAbbreviations.filter((_, weekday) => hasDay(minimum.workDays, weekday)).length * minimum.minutes;
}

/** Mon to Fri; Mon, Wed, Fri; null for no day. A run does not wrap from Sunday to Monday. */
export function daysText(days: number): string | null {
  const set = dayAbbreviations.flatMap((name, weekday) => (hasDay(days, weekday) ? [{ name, weekday }] : []));
  const first = set[0];
  const last = set[set.length - 1];
  if (first === undefined || last === undefined) {
    return null;
  }
  if (set.length === 1) {
    return first.name;
  }
  if (last.weekday - first.weekday === set.length - 1) {
    return `${first.name} to ${last.name}`;
  }
  return set.map((day) => day.name).join(', ');
}

/** The clock time of a minute of today; 1440 is midnight at the day's end. */
export function timeOfDay(minute: number, today: number = Date.now()): string {
  const date = new Date(today);
  const hours = Math.floor(minute / 60);
  return clockTime(new Date(date.getFullYear(), date.getMonth(), date.getDate(), hours, minute - hours * 60).getTime());
}

/** 4:05 for the time left; whole seconds rounded up, never below 0:00, minutes not wrapped. */
export function countdownText(ms: number): string {
  const seconds = Math.max(0, Math.ceil(ms / 1000));
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
}
