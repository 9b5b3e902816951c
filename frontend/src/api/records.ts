import * as z from 'zod/mini';
import { bool, MinimumMode, num, Placement, text } from './recordParts.ts';

// The shape every command answer must have before a view may use it. Records
// drop keys they do not list; the strict ones refuse them, because an extra
// key there would mean the back end's meaning has changed.
//
// A record made of others is built when it first checks an answer (z.lazy):
// the popover's window is shown only after its script has run, and building
// every window's records then took half of that run. It builds the few it
// reads now.

export const StateProblem = z.enum([
  'database_unreadable',
  'database_unavailable',
  'enrollment_invalid',
  'server_not_allowed',
  'queue_without_organization',
  'credential_missing',
  'keychain_unavailable',
  'client_unavailable',
]);
export type StateProblem = z.infer<typeof StateProblem>;

export const RejectionReason = z.enum([
  'overlap',
  'closed_entry',
  'before_enrollment',
  'in_future',
  'edited_in_panel',
  'deleted_in_panel',
  'other_device',
  'invalid_times',
  'other',
]);
export type RejectionReason = z.infer<typeof RejectionReason>;

export const RejectedEntry = z.lazy(() =>
  z.object({
    startedAtMs: num,
    endedAtMs: num,
    reason: RejectionReason,
    note: z.nullable(text),
  }),
);
export type RejectedEntry = z.infer<typeof RejectedEntry>;

export const AutoStop = z.lazy(() =>
  z.discriminatedUnion('reason', [
    z.strictObject({ reason: z.literal('idle'), atMs: num, idleMinutes: num }),
    z.strictObject({ reason: z.enum(['sleep', 'closed']), atMs: num, idleMinutes: z.null() }),
  ]),
);
export type AutoStop = z.infer<typeof AutoStop>;

export const CaptureState = z.enum(['active', 'off', 'no_permission', 'wayland_unsupported', 'key_changed']);
export type CaptureState = z.infer<typeof CaptureState>;

export const AgentStatus = z.lazy(() =>
  z.object({
    enrolled: bool,
    organizationName: z.nullable(text),
    memberName: z.nullable(text),
    serverHost: z.nullable(text),
    fingerprint: z.nullable(text),
    captureTemplate: z.nullable(text),
    running: bool,
    startedAtMs: z.nullable(num),
    note: z.nullable(text),
    todaySeconds: num,
    captureState: CaptureState,
    appUsage: z.enum(['on', 'off', 'unavailable']),
    lastCaptureAtMs: z.nullable(num),
    pending: z.object({ entries: num, screenshots: num }),
    rejected: z.array(RejectedEntry),
    deviceRevoked: bool,
    syncProblem: z.nullable(text),
    connection: z.enum(['online', 'offline', 'server_unavailable']),
    stateProblem: z.nullable(StateProblem),
    update: z.enum(['none', 'waits_for_pause', 'waits_for_note', 'waits_for_close', 'reinstall']),
    nameNotice: bool,
    rename: z.enum(['none', 'needs_password', 'old_copy', 'old_copy_stuck']),
    autoStop: z.nullable(AutoStop),
    version: text,
  }),
);
export type AgentStatus = z.infer<typeof AgentStatus>;

export const TotalsPeriod = z.enum(['week', 'month']);
export type TotalsPeriod = z.infer<typeof TotalsPeriod>;

export const AgentTotals = z.lazy(() =>
  z.object({
    period: TotalsPeriod,
    seconds: num,
    source: z.enum(['all_computers', 'uploading', 'offline', 'server_unavailable', 'this_computer']),
    asOfMs: z.nullable(num),
  }),
);
export type AgentTotals = z.infer<typeof AgentTotals>;

export const EnrollmentPreview = z.lazy(() =>
  z.object({
    serverHost: text,
    organizationName: text,
    memberName: text,
    fingerprint: text,
    fingerprintHex: text,
  }),
);
export type EnrollmentPreview = z.infer<typeof EnrollmentPreview>;

export const DeskAccount = z.lazy(() =>
  z.object({
    memberId: text,
    displayName: text,
    role: z.enum(['owner', 'admin', 'engineer']),
    server: text,
  }),
);
export type DeskAccount = z.infer<typeof DeskAccount>;

export const BlockKind = z.enum(['work', 'meal', 'personal']);
export type BlockKind = z.infer<typeof BlockKind>;

export const Block = z.lazy(() =>
  z.object({
    id: text,
    name: text,
    kind: BlockKind,
    start: num,
    end: num,
    placement: Placement,
    pomodoro: z.nullable(z.object({ work_minutes: num, break_minutes: num })),
    part: z.nullable(z.enum(['first', 'second'])),
    shortened: bool,
  }),
);
export type Block = z.infer<typeof Block>;

export const Routine = z.lazy(() => z.object({ id: text, name: text, days: num, blocks: z.array(Block) }));
export type Routine = z.infer<typeof Routine>;

export const WorkMinimum = z.lazy(() => z.object({ mode: MinimumMode, minutes: num, workDays: num }));
export type WorkMinimum = z.infer<typeof WorkMinimum>;

export const OpenBreak = z.lazy(() =>
  z.object({
    kind: z.enum(['pomodoro', 'meal', 'personal']),
    startedAtMs: num,
    endsAtMs: num,
  }),
);
export type OpenBreak = z.infer<typeof OpenBreak>;

export const TodayPlan = z.lazy(() =>
  z.object({
    blocks: z.array(Block),
    routineId: z.nullable(text),
    edited: bool,
    openBreak: z.nullable(OpenBreak),
    minimum: z.nullable(WorkMinimum),
    noticeAccepted: bool,
    breakSecondsToday: num,
    loggedSeconds: z.record(text, num),
  }),
);
export type TodayPlan = z.infer<typeof TodayPlan>;

export const BreakPreview = z.lazy(() =>
  z.object({
    blocks: z.array(Block),
    breakBlock: Block,
    resumes: z.nullable(Block),
    trimmedByFixed: bool,
    endsAtFixed: z.nullable(Block),
  }),
);
export type BreakPreview = z.infer<typeof BreakPreview>;

export const ActivityEvent = z.lazy(() =>
  z.discriminatedUnion('code', [
    z.strictObject({ atMs: num, code: z.literal('idle_paused'), idleMinutes: num }),
    z.strictObject({
      atMs: num,
      code: z.enum([
        'timer_started',
        'timer_paused',
        'sleep_paused',
        'app_opened',
        'app_quit',
        'app_closed_running',
        'meal_break_started',
        'personal_break_started',
        'pomodoro_break_started',
        'back_to_work',
        'break_over_resumed',
        'offline',
        'server_unavailable',
        'online',
        'uploaded',
      ]),
      idleMinutes: z.null(),
    }),
  ]),
);
export type ActivityEvent = z.infer<typeof ActivityEvent>;

export const JPEG_DATA_URL_PREFIX = 'data:image/jpeg;base64,';

export const CapturePreview = z.lazy(() =>
  z.object({
    screenshotId: text,
    capturedAtMs: num,
    coversFromMs: num,
    sendsAtMs: num,
    screens: z.array(z.string().check(z.startsWith(JPEG_DATA_URL_PREFIX))),
  }),
);
export type CapturePreview = z.infer<typeof CapturePreview>;

export const SentScreenshotList = z.lazy(() =>
  z.object({
    screenshots: z.array(
      z.object({
        id: text,
        takenAtMs: num,
        coversFromMs: num,
        removal: z.nullable(z.enum(['deleted', 'discarded'])),
        minutesRemoved: z.nullable(num),
      }),
    ),
    deletionsUsedToday: num,
    dailyDeletions: num,
  }),
);
export type SentScreenshotList = z.infer<typeof SentScreenshotList>;

export const ScreenshotDeletion = z.lazy(() => z.object({ minutesRemoved: num, deletionsLeftToday: num }));
export type ScreenshotDeletion = z.infer<typeof ScreenshotDeletion>;

// Routine files

const fieldIssue = z.object({ code: z.enum(['missing', 'wrongType', 'badTime']), field: text });

export const ImportIssue = z.lazy(() =>
  z.discriminatedUnion('code', [
    fieldIssue,
    z.object({ code: z.literal('outOfRange'), field: text, minimum: num, maximum: num }),
    z.object({ code: z.enum(['tooManyRoutines', 'tooManyBlocks']), maximum: num }),
    z.object({
      code: z.enum([
        'emptyId',
        'duplicateId',
        'emptyName',
        'nameTooLong',
        'missingStart',
        'missingLength',
        'endBeforeStart',
        'crossesMidnight',
        'overlaps',
      ]),
    }),
    z.object({ code: z.enum(['unknownDay', 'repeatedDay', 'dayInTwoRoutines']), day: text }),
    z.object({ code: z.literal('unknownCategory'), category: text }),
    z.object({ code: z.literal('unknownPlacement'), placement: text }),
  ]),
);
export type ImportIssue = z.infer<typeof ImportIssue>;

export const ImportProblem = z.lazy(() =>
  z.object({ routine: z.nullable(text), block: z.nullable(text), issue: ImportIssue }),
);
export type ImportProblem = z.infer<typeof ImportProblem>;

export const ImportError = z.lazy(() =>
  z.discriminatedUnion('kind', [
    z.object({ kind: z.enum(['tooLarge', 'unreadable', 'notJson', 'notRoutineFile']) }),
    z.object({ kind: z.literal('unsupportedVersion'), version: text }),
    z.object({ kind: z.literal('invalid'), problems: z.array(ImportProblem) }),
  ]),
);
export type ImportError = z.infer<typeof ImportError>;

export const ImportNote = z.lazy(() =>
  z.object({ code: z.enum(['softAsFixed', 'restAsPersonal', 'pomodoroNotUsed']), block: text }),
);
export type ImportNote = z.infer<typeof ImportNote>;

export const ImportedRoutine = z.lazy(() =>
  z.object({
    name: text,
    days: num,
    blocks: z.array(Block),
    replaces: z.nullable(text),
    notes: z.array(ImportNote),
  }),
);
export type ImportedRoutine = z.infer<typeof ImportedRoutine>;

export const RoutineImportPick = z.lazy(() =>
  z.discriminatedUnion('status', [
    z.object({ status: z.literal('cancelled') }),
    z.object({ status: z.literal('rejected'), error: ImportError }),
    z.object({ status: z.literal('preview'), token: text, fileName: text, routines: z.array(ImportedRoutine) }),
  ]),
);
export type RoutineImportPick = z.infer<typeof RoutineImportPick>;

export const RoutineExportResult = z.lazy(() =>
  z.discriminatedUnion('status', [
    z.object({ status: z.literal('cancelled') }),
    z.object({ status: z.literal('exported'), count: num, fileName: text }),
  ]),
);
export type RoutineExportResult = z.infer<typeof RoutineExportResult>;
