import * as z from 'zod/mini';
import { callCommand } from '../commands.ts';
import type { ViewName } from '../viewSelection.ts';
import { localDayStartMs, totalsStarts, type TotalsStarts } from './localDay.ts';
import { AgentStatus, AgentTotals, EnrollmentPreview, type TotalsPeriod } from './records.ts';

// Wrappers of the agent's own commands. Views call these, never `callCommand`
// with a command name of their own.

const done = z.null();

/** What "Meal Break" and "Personal Time" ask the Today window to open with. */
export type TodayChoice = 'meal' | 'personal' | null;

export const agentApi = {
  status: (moment?: number): Promise<AgentStatus> =>
    callCommand('agent_status', AgentStatus, { dayStartMs: localDayStartMs(moment) }),

  totals: (starts: TotalsStarts = totalsStarts()): Promise<AgentTotals> =>
    callCommand('agent_totals', AgentTotals, { weekStartMs: starts.weekStartMs, monthStartMs: starts.monthStartMs }),

  setTotalsPeriod: (period: TotalsPeriod): Promise<null> => callCommand('set_totals_period', done, { period }),

  startTimer: (): Promise<null> => callCommand('start_timer', done),

  pauseTimer: (): Promise<null> => callCommand('pause_timer', done),

  setNoteDraft: (note: string): Promise<null> => callCommand('set_note_draft', done, { note }),

  /** The invitation link a deep link left for the popover, taken once. */
  takePendingLink: (): Promise<string | null> => callCommand('take_pending_link', z.nullable(z.string())),

  retryLocalState: (): Promise<null> => callCommand('retry_local_state', done),

  setAsideLocalState: (): Promise<null> => callCommand('set_aside_local_state', done),

  previewEnrollment: (link: string): Promise<EnrollmentPreview> =>
    callCommand('preview_enrollment', EnrollmentPreview, { link }),

  confirmEnrollment: (link: string, fingerprintHex: string): Promise<null> =>
    callCommand('confirm_enrollment', done, { link, fingerprintHex }),

  openScreenRecordingSettings: (): Promise<null> => callCommand('open_screen_recording_settings', done),

  launchAtLogin: (): Promise<boolean> => callCommand('launch_at_login', z.boolean()),

  setLaunchAtLogin: (enabled: boolean): Promise<null> => callCommand('set_launch_at_login', done, { enabled }),

  fitWindowHeight: (height: number): Promise<null> => callCommand('fit_window_height', done, { height }),

  /** Whether the popover's window has a system backdrop behind its rounded frame. */
  hasWindowMaterial: (): Promise<boolean> => callCommand('has_window_material', z.boolean()),

  quit: (): Promise<null> => callCommand('quit_app', done),

  /** `choice` is always sent, null included: the back end tells "no choice" from a missing key. */
  openToday: (choice: TodayChoice): Promise<null> => callCommand('open_today', done, { choice }),

  setTodayUnsaved: (unsaved: boolean): Promise<null> => callCommand('set_today_unsaved', done, { unsaved }),

  hideToday: (): Promise<null> => callCommand('hide_today', done),

  dismissNameNotice: (): Promise<null> => callCommand('dismiss_name_notice', done),

  renameWithPassword: (): Promise<null> => callCommand('rename_with_password', done),

  renameNotNow: (): Promise<null> => callCommand('rename_not_now', done),

  moveOldCopyToTrash: (): Promise<null> => callCommand('move_old_copy_to_trash', done),

  showOldCopy: (): Promise<null> => callCommand('show_old_copy', done),

  /** Asks the back end to log that a view failed to render. */
  recordViewFailure: (view: ViewName): Promise<null> => callCommand('record_view_failure', done, { view }),
};
