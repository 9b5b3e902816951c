import * as z from 'zod/mini';
import { callCommand } from '../commands.ts';
import { localDayStartMs } from './localDay.ts';
import {
  ActivityEvent,
  CapturePreview,
  RoutineExportResult,
  RoutineImportPick,
  ScreenshotDeletion,
  SentScreenshotList,
} from './records.ts';

// Activity, the screenshot preview, sent screenshots and routine files.

const done = z.null();

export const activityApi = {
  /** `day` is a date text such as 2026-12-14. */
  forDay: (day: string): Promise<ActivityEvent[]> => callCommand('activity_for_day', z.array(ActivityEvent), { day }),

  dismissAutoStop: (): Promise<null> => callCommand('dismiss_auto_stop', done),
};

export const previewApi = {
  current: (): Promise<CapturePreview | null> => callCommand('preview_capture', z.nullable(CapturePreview)),

  keep: (screenshotId: string): Promise<null> => callCommand('keep_preview', done, { screenshotId }),

  /** Answers the minutes of work time the discard removed. */
  discard: (screenshotId: string): Promise<number> => callCommand('discard_preview', z.number(), { screenshotId }),
};

export const sentScreenshotApi = {
  list: (moment?: number): Promise<SentScreenshotList> =>
    callCommand('sent_screenshots', SentScreenshotList, { dayStartMs: localDayStartMs(moment) }),

  delete: (id: string): Promise<ScreenshotDeletion> =>
    callCommand('delete_sent_screenshot', ScreenshotDeletion, { id }),
};

export const routineFileApi = {
  pickImport: (): Promise<RoutineImportPick> => callCommand('pick_routine_import', RoutineImportPick),

  /** Answers how many routines the import wrote. */
  applyImport: (token: string): Promise<number> => callCommand('apply_routine_import', z.number(), { token }),

  cancelImport: (): Promise<null> => callCommand('cancel_routine_import', done),

  exportAll: (): Promise<RoutineExportResult> => callCommand('export_routines', RoutineExportResult),
};
