import { describe, expect, it } from 'vitest';
import {
  blockTags,
  checkBlock,
  newBlock,
  pomodoroDigits,
  pomodoroSummary,
  readPomodoro,
  withBlock,
} from '../src/plan/blockEdit.ts';
import { block } from './fixtures.ts';

describe('newBlock', () => {
  it('starts at 9:00 AM on an empty list, after the latest end otherwise, and never runs past 11:59 PM', () => {
    expect(newBlock([], 'n')).toMatchObject({
      id: 'n',
      name: 'Work',
      kind: 'work',
      start: 540,
      end: 600,
      placement: 'flexible',
      pomodoro: null,
    });
    expect(newBlock([block({ start: 600, end: 700 }), block({ id: 'b', start: 300, end: 400 })], 'n')).toMatchObject({
      start: 700,
      end: 760,
    });
    expect(newBlock([block({ start: 1300, end: 1410 })], 'n')).toMatchObject({ start: 1380, end: 1439 });
  });

  it('gives each new block its own id', () => expect(newBlock([]).id).not.toBe(newBlock([]).id));
});

describe('checkBlock', () => {
  const others = [block({ id: 'a', start: 540, end: 600 }), block({ id: 'b', start: 720, end: 780 })];
  it.each([
    [{ name: '' }, 'Give the block a name.'],
    [{ start: 610, end: 610 }, 'The block has to end after it starts.'],
    [{ start: 620, end: 600 }, 'The block has to end after it starts.'],
    [{ start: 600, end: 720 }, null],
    [{ start: 599, end: 700 }, 'This block overlaps another one. Change its times.'],
    [{ start: 650, end: 721 }, 'This block overlaps another one. Change its times.'],
    [{ id: 'a', start: 500, end: 610 }, null],
  ])('%j: %j', (change, problem) => expect(checkBlock(block({ id: 'x', ...change }), others)).toBe(problem));
});

describe('readPomodoro', () => {
  const work = 'Pomodoro work time has to be between 5 and 120 minutes.';
  const rest = 'Pomodoro break time has to be between 1 and 60 minutes.';
  it.each([
    [
      { work: '25', rest: '5' },
      { work: 25, rest: 5 },
    ],
    [
      { work: '025', rest: '5' },
      { work: 25, rest: 5 },
    ],
    [{ work: '4', rest: '0' }, { problem: work }],
    [{ work: '', rest: '5' }, { problem: work }],
    [{ work: '121', rest: '5' }, { problem: work }],
    [{ work: '120', rest: '61' }, { problem: rest }],
    [{ work: '5', rest: '' }, { problem: rest }],
  ])('%j reads %j', (fields, reading) => expect(readPomodoro(fields)).toEqual(reading));

  it('keeps only three digits of an input', () => expect(pomodoroDigits('1a2-34')).toBe('123'));
});

describe('pomodoroSummary', () => {
  it.each([
    [{ work: '25', rest: '5' }, 100, '4 cycles in 1h 40m · 1h 25m of work'],
    [{ work: '25', rest: '5' }, 20, '1 cycle in 20m · 20m of work'],
    [{ work: '2', rest: '5' }, 100, 'Work 5 to 120 minutes, break 1 to 60.'],
  ])('%j over %i minutes', (fields, length, text) => expect(pomodoroSummary(fields, length)).toBe(text));
});

describe('blockTags', () => {
  it('lists every tag that holds, in order', () => {
    const full = block({
      placement: 'fixed',
      pomodoro: { work_minutes: 25, break_minutes: 5 },
      part: 'second',
      shortened: true,
    });
    expect(blockTags(full, 700, true, 1500)).toEqual([
      'Done',
      'Logged 25m',
      'Fixed',
      'Pomodoro 25m and 5m',
      'Part 2',
      'Shortened',
    ]);
    expect(blockTags(block(), 600, true, undefined)).toEqual(['Running', 'Flexible']);
    expect(blockTags(block(), 600, false, undefined)).toEqual(['Flexible']);
    expect(blockTags(block({ kind: 'meal' }), 600, true, undefined)).toEqual(['Meal', 'Not work time', 'Flexible']);
    expect(blockTags(block({ kind: 'personal', part: 'first' }), -1, false, undefined)).toEqual([
      'Personal',
      'Not work time',
      'Flexible',
      'Part 1',
    ]);
    expect(blockTags(block(), 700, false, 0)).toEqual(['Done', 'Flexible']);
  });
});

describe('withBlock', () => {
  it('replaces a block by id or adds it', () => {
    const list = [block({ id: 'a' }), block({ id: 'b' })];
    expect(withBlock(list, block({ id: 'b', name: 'New' })).map((entry) => entry.name)).toEqual(['Morning', 'New']);
    expect(withBlock(list, block({ id: 'c' }))).toHaveLength(3);
  });
});
