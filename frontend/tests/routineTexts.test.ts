import { describe, expect, it } from 'vitest';
import type { ImportProblem, Routine } from '../src/api/records.ts';
import {
  importNoteText,
  importProblemText,
  rejectionView,
  routineSummary,
  sameRoutine,
} from '../src/views/today/routineTexts.ts';
import { block } from './fixtures.ts';

const problem = (routine: string | null, block: string | null, issue: ImportProblem['issue']): ImportProblem => ({
  routine,
  block,
  issue,
});

describe('importProblemText', () => {
  it.each([
    [problem('Weekdays', 'Lunch', { code: 'missing', field: 'start' }), 'Weekdays, Lunch: start is missing.'],
    [problem(null, null, { code: 'tooManyRoutines', maximum: 50 }), 'The file has more than 50 routines.'],
    [
      problem('Weekdays', null, { code: 'unknownDay', day: 'funday' }),
      'Weekdays: funday is not a day. Use mon to sun.',
    ],
    [
      problem(null, 'Gym', { code: 'outOfRange', field: 'minutes', minimum: 1, maximum: 1440 }),
      'Gym: minutes must be a whole number from 1 to 1440.',
    ],
    [
      problem(null, null, { code: 'unknownPlacement', placement: 'loose' }),
      'Loose is not a placement. Use fixed, flexible or soft.',
    ],
  ])('%j reads %s', (given, text) => expect(importProblemText(given)).toBe(text));
});

describe('rejectionView', () => {
  it('shows the distinct texts of the first 8 problems and counts the rest', () => {
    const missing = (n: number) => problem('R', `B${n}`, { code: 'missing', field: 'start' });
    const problems = [
      missing(1),
      missing(1),
      missing(2),
      missing(2),
      missing(3),
      missing(4),
      missing(5),
      missing(6),
      missing(7),
      missing(8),
      missing(9),
    ];
    const view = rejectionView({ kind: 'invalid', problems });
    expect(view.message).toBe('Fix these problems in the file and import it again:');
    expect(view.lines).toHaveLength(7);
    expect(view.lines.at(-1)).toBe('And 3 more problems.');
    expect(rejectionView({ kind: 'invalid', problems: problems.slice(0, 9) }).lines.at(-1)).toBe('And 1 more problem.');
  });

  it.each([
    [{ kind: 'tooLarge' } as const, 'The file is larger than 1 MB. A routine file is much smaller.'],
    [
      { kind: 'unsupportedVersion', version: '2' } as const,
      'This file uses version 2 of the routine format. Vostrel Halyx reads version 1.',
    ],
  ])('%j', (error, message) => expect(rejectionView(error)).toEqual({ message, lines: [] }));
});

describe('routines', () => {
  const routine: Routine = {
    id: 'r',
    name: 'Weekdays',
    days: 0b11111,
    blocks: [block(), block({ id: 'l', kind: 'meal', start: 720, end: 765 })],
  };

  it('summarises days and work', () => {
    expect(routineSummary(routine)).toBe('Mon to Fri · 2h of work');
    expect(routineSummary({ days: 0, blocks: [] })).toBe('No days set · 0m of work');
  });

  it('counts a trailing blank and a moved block as changes, not part or shortened', () => {
    expect(sameRoutine(routine, { ...routine, blocks: [...routine.blocks].reverse() })).toBe(true);
    expect(
      sameRoutine(routine, { ...routine, blocks: [block({ part: 'first', shortened: true }), routine.blocks[1]!] }),
    ).toBe(true);
    expect(sameRoutine(routine, { ...routine, name: 'Weekdays ' })).toBe(false);
    expect(sameRoutine(routine, { ...routine, days: 1 })).toBe(false);
    expect(sameRoutine(routine, { ...routine, blocks: [block({ end: 665 }), routine.blocks[1]!] })).toBe(false);
    expect(
      sameRoutine(routine, {
        ...routine,
        blocks: [block({ pomodoro: { work_minutes: 25, break_minutes: 5 } }), routine.blocks[1]!],
      }),
    ).toBe(false);
  });

  it('explains what an import changes', () => {
    expect(importNoteText({ code: 'softAsFixed', block: 'Focus' })).toBe(
      'Focus has a preferred start. It comes in as Fixed.',
    );
    expect(importNoteText({ code: 'pomodoroNotUsed', block: 'Deep' })).toBe(
      "Deep has a pomodoro Vostrel Halyx can't run. It stays in the file for export.",
    );
  });
});
