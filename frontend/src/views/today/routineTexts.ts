import type { Block, ImportError, ImportIssue, ImportNote, ImportProblem, Routine } from '../../api/records.ts';
import { daysText, sortByStart, workMinutesOf } from '../../plan/arithmetic.ts';
import { minutesText } from '../../presentation.ts';

// What the routines tab says about routines and about routine files.

/**
 * What one routine file holds. The routines kept, and the blocks of each, stay
 * within it, so that the agent's own file always imports back; the back end
 * refuses a save past either as well.
 */
export const MOST_ROUTINES = 50;
export const MOST_BLOCKS = 100;

export function routineSummary(routine: Pick<Routine, 'days' | 'blocks'>): string {
  const days = daysText(routine.days);
  return `${days ?? 'No days set'} · ${minutesText(workMinutesOf(routine.blocks))} of work`;
}

function blockSignature(block: Block): string {
  return JSON.stringify([
    block.id,
    block.name,
    block.kind,
    block.start,
    block.end,
    block.placement,
    block.pomodoro?.work_minutes ?? null,
    block.pomodoro?.break_minutes ?? null,
  ]);
}

/** Whether two versions are the same for saving: part and shortened do not count, a blank in the name does. */
export function sameRoutine(a: Routine, b: Routine): boolean {
  const signatures = (routine: Routine): string[] => sortByStart(routine.blocks).map(blockSignature);
  const left = signatures(a);
  const right = signatures(b);
  return (
    a.name === b.name &&
    a.days === b.days &&
    left.length === right.length &&
    left.every((sig, index) => sig === right[index])
  );
}

export function importIssueText(issue: ImportIssue): string {
  switch (issue.code) {
    case 'missing':
      return `${issue.field} is missing`;
    case 'wrongType':
      return `${issue.field} has the wrong kind of value`;
    case 'badTime':
      return `${issue.field} must be a time like 08:30`;
    case 'outOfRange':
      return `${issue.field} must be a whole number from ${issue.minimum} to ${issue.maximum}`;
    case 'tooManyRoutines':
      return `the file has more than ${issue.maximum} routines`;
    case 'tooManyBlocks':
      return `the routine has more than ${issue.maximum} blocks`;
    case 'emptyId':
      return 'the id is empty';
    case 'duplicateId':
      return 'another routine in the file has the same id';
    case 'emptyName':
      return 'the name is empty';
    case 'nameTooLong':
      return 'the name is longer than 80 characters';
    case 'unknownDay':
      return `${issue.day} is not a day. Use mon to sun`;
    case 'repeatedDay':
      return `${issue.day} is listed twice`;
    case 'dayInTwoRoutines':
      return `another routine in the file is also on ${issue.day}`;
    case 'unknownCategory':
      return `${issue.category} is not a category. Use work, meal, rest or personal`;
    case 'unknownPlacement':
      return `${issue.placement} is not a placement. Use fixed, flexible or soft`;
    case 'missingStart':
      return 'a fixed block needs a start';
    case 'missingLength':
      return 'the block needs minutes, an end or a pomodoro count';
    case 'endBeforeStart':
      return 'the end is before the start';
    case 'crossesMidnight':
      return 'the block goes past midnight';
    case 'overlaps':
      return 'the block starts before the one above it ends';
  }
}

export function importProblemText(problem: ImportProblem): string {
  const place = [problem.routine, problem.block].filter((part): part is string => part !== null).join(', ');
  const issue = importIssueText(problem.issue);
  return place === '' ? `${issue.charAt(0).toUpperCase()}${issue.slice(1)}.` : `${place}: ${issue}.`;
}

const SHOWN_PROBLEMS = 8;

export function rejectionView(error: ImportError): { message: string; lines: string[] } {
  switch (error.kind) {
    case 'tooLarge':
      return { message: 'The file is larger than 1 MB. A routine file is much smaller.', lines: [] };
    case 'unreadable':
      return { message: "The file couldn't be read. Check that it still exists and try again.", lines: [] };
    case 'notJson':
      return { message: "This isn't a routine file. Choose a .json file exported from a Vostrel app.", lines: [] };
    case 'notRoutineFile':
      return { message: "This JSON file isn't a Vostrel routine file.", lines: [] };
    case 'unsupportedVersion':
      return {
        message: `This file uses version ${error.version} of the routine format. Vostrel Halyx reads version 1.`,
        lines: [],
      };
    case 'invalid': {
      const lines = [...new Set(error.problems.slice(0, SHOWN_PROBLEMS).map(importProblemText))];
      const more = error.problems.length - SHOWN_PROBLEMS;
      if (more > 0) {
        lines.push(more === 1 ? 'And 1 more problem.' : `And ${more} more problems.`);
      }
      return { message: 'Fix these problems in the file and import it again:', lines };
    }
  }
}

export function importNoteText(note: ImportNote): string {
  switch (note.code) {
    case 'softAsFixed':
      return `${note.block} has a preferred start. It comes in as Fixed.`;
    case 'restAsPersonal':
      return `${note.block} is rest. It comes in as Personal.`;
    case 'pomodoroNotUsed':
      return `${note.block} has a pomodoro Vostrel Halyx can't run. It stays in the file for export.`;
  }
}

export const routineCount = (n: number, lead: string): string => `${lead} ${n === 1 ? '1 routine' : `${n} routines`}`;
