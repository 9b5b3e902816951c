import type { Block } from '../api/records.ts';
import { durationText, minutesText } from '../presentation.ts';
import { blockState, pomodoroPlan } from './arithmetic.ts';

// What the block editor checks and what a block row says about its block.

export const NAME_MAX_LENGTH = 80;
export const POMODORO_WORK = { min: 5, max: 120 } as const;
export const POMODORO_BREAK = { min: 1, max: 60 } as const;
const NEW_BLOCK_MINUTES = 60;
const FIRST_START = 540;
const LAST_START = 1380;
const LAST_END = 1439;

/** What Add Block starts from: an hour after the latest end, or 9:00 AM. */
export function newBlock(blocks: readonly Block[], id: string = crypto.randomUUID()): Block {
  const latestEnd = blocks.reduce<number | null>(
    (latest, block) => (latest === null ? block.end : Math.max(latest, block.end)),
    null,
  );
  const start = Math.min(latestEnd ?? FIRST_START, LAST_START);
  return {
    id,
    name: 'Work',
    kind: 'work',
    start,
    end: Math.min(start + NEW_BLOCK_MINUTES, LAST_END),
    placement: 'flexible',
    pomodoro: null,
    part: null,
    shortened: false,
  };
}

export interface PomodoroFields {
  readonly work: string;
  readonly rest: string;
}

export function pomodoroFields(block: Block): PomodoroFields {
  return block.pomodoro === null
    ? { work: '25', rest: '5' }
    : { work: String(block.pomodoro.work_minutes), rest: String(block.pomodoro.break_minutes) };
}

/** What a Pomodoro field keeps of an input: its digits, at most three. */
export function pomodoroDigits(input: string): string {
  return input.replace(/\D/g, '').slice(0, 3);
}

function inRange(text: string, range: { readonly min: number; readonly max: number }): number | null {
  if (!/^\d+$/.test(text)) {
    return null;
  }
  const value = Number(text);
  return value >= range.min && value <= range.max ? value : null;
}

export type PomodoroReading = { readonly work: number; readonly rest: number } | { readonly problem: string };

export function readPomodoro(fields: PomodoroFields): PomodoroReading {
  const work = inRange(fields.work, POMODORO_WORK);
  if (work === null) {
    return { problem: 'Pomodoro work time has to be between 5 and 120 minutes.' };
  }
  const rest = inRange(fields.rest, POMODORO_BREAK);
  if (rest === null) {
    return { problem: 'Pomodoro break time has to be between 1 and 60 minutes.' };
  }
  return { work, rest };
}

/** The first problem of a block among the others of its list, or null. */
export function checkBlock(block: Block, others: readonly Block[]): string | null {
  if (block.name === '') {
    return 'Give the block a name.';
  }
  if (block.end <= block.start) {
    return 'The block has to end after it starts.';
  }
  if (others.some((other) => other.id !== block.id && other.start < block.end && block.start < other.end)) {
    return 'This block overlaps another one. Change its times.';
  }
  return null;
}

/** The line under the Pomodoro fields. */
export function pomodoroSummary(fields: PomodoroFields, length: number): string {
  const reading = readPomodoro(fields);
  if ('problem' in reading) {
    return `Work ${POMODORO_WORK.min} to ${POMODORO_WORK.max} minutes, break ${POMODORO_BREAK.min} to ${POMODORO_BREAK.max}.`;
  }
  const plan = pomodoroPlan(length, reading.work, reading.rest);
  const count = `${plan.cycles} ${plan.cycles === 1 ? 'cycle' : 'cycles'}`;
  return `${count} in ${minutesText(length)} · ${minutesText(plan.workMinutes)} of work`;
}

/** The tags of a block row, in their fixed order. */
export function blockTags(block: Block, minute: number, running: boolean, loggedSeconds: number | undefined): string[] {
  const state = blockState(block, minute);
  const tags: string[] = [];
  if (state === 'done') {
    tags.push('Done');
    if (loggedSeconds !== undefined && loggedSeconds > 0) {
      tags.push(`Logged ${durationText(loggedSeconds)}`);
    }
  }
  if (state === 'now' && running && block.kind === 'work') {
    tags.push('Running');
  }
  if (block.kind === 'meal') {
    tags.push('Meal');
  }
  if (block.kind === 'personal') {
    tags.push('Personal');
  }
  if (block.kind !== 'work') {
    tags.push('Not work time');
  }
  tags.push(block.placement === 'fixed' ? 'Fixed' : 'Flexible');
  if (block.pomodoro !== null) {
    tags.push(`Pomodoro ${block.pomodoro.work_minutes}m and ${block.pomodoro.break_minutes}m`);
  }
  if (block.part !== null) {
    tags.push(block.part === 'first' ? 'Part 1' : 'Part 2');
  }
  if (block.shortened) {
    tags.push('Shortened');
  }
  return tags;
}

/** The block with one replaced by id, or added. */
export function withBlock(blocks: readonly Block[], block: Block): Block[] {
  return blocks.some((other) => other.id === block.id)
    ? blocks.map((other) => (other.id === block.id ? block : other))
    : [...blocks, block];
}
