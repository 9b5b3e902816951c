import * as z from 'zod/mini';
import { callCommand } from '../commands.ts';
import { localDayOf, localDayStartMs, type LocalDay } from './localDay.ts';
import { Block, BreakPreview, Routine, TodayPlan } from './records.ts';

// Day plans, breaks, routines and the privacy notice. `local` is the day the
// command works on; by default the one the page is in at the moment of the call.

const done = z.null();

export type BreakKind = 'meal' | 'personal';

export const planApi = {
  today: (moment?: number): Promise<TodayPlan> =>
    callCommand('today_plan', TodayPlan, { local: localDayOf(moment), dayStartMs: localDayStartMs(moment) }),

  saveDayPlan: (blocks: readonly Block[], local: LocalDay = localDayOf()): Promise<null> =>
    callCommand('save_day_plan', done, { local, blocks, routineId: null }),

  applyRoutineToday: (routine: Routine, local: LocalDay = localDayOf()): Promise<null> =>
    callCommand('save_day_plan', done, { local, blocks: routine.blocks, routineId: routine.id }),

  previewBreak: (kind: BreakKind, minutes: number, local: LocalDay = localDayOf()): Promise<BreakPreview | null> =>
    callCommand('preview_break', z.nullable(BreakPreview), { local, kind, minutes }),

  startBreak: (kind: BreakKind, minutes: number, local: LocalDay = localDayOf()): Promise<null> =>
    callCommand('start_break', done, { local, kind, minutes }),

  startPomodoroBreak: (minutes: number): Promise<null> => callCommand('start_pomodoro_break', done, { minutes }),

  addBreakTime: (minutes: number): Promise<null> => callCommand('add_break_time', done, { minutes }),

  backToWork: (): Promise<null> => callCommand('back_to_work', done),

  workThrough: (local: LocalDay = localDayOf()): Promise<null> =>
    callCommand('work_through_break_block', done, { local }),

  routines: (): Promise<Routine[]> => callCommand('routines', z.array(Routine)),

  saveRoutine: (routine: Routine): Promise<null> => callCommand('save_routine', done, { routine }),

  deleteRoutine: (id: string): Promise<null> => callCommand('delete_routine', done, { id }),

  acceptPrivacyNotice: (): Promise<null> => callCommand('accept_privacy_notice', done),
};
