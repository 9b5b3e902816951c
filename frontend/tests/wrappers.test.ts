import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { agentApi } from '../src/api/agent.ts';
import { auditQuery, deskApi, readDeskBytes } from '../src/api/desk.ts';
import { localDayOf, localDayStartMs, totalsStarts } from '../src/api/localDay.ts';
import { planApi } from '../src/api/plan.ts';
import { activityApi, previewApi, routineFileApi, sentScreenshotApi } from '../src/api/screenshots.ts';
import { AgentCommandError, NO_REASON_TEXT, UNEXPECTED_RESPONSE_TEXT } from '../src/commands.ts';
import { block, plan, status, totals } from './fixtures.ts';
import { FakeShell } from './fakeShell.ts';

// Every command the back end offers, called through its wrapper: the name and
// arguments that go out, and an answer of the right shape that comes back.

beforeAll(() => {
  expect(Intl.DateTimeFormat().resolvedOptions().timeZone).toBe('America/New_York');
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

// Monday 14 December 2026, 10:07:30 in New York.
const NOW = new Date(2026, 11, 14, 10, 7, 30).getTime();
const LOCAL = { day: '2026-12-14', weekday: 0, offsetMinutes: -300, minute: 607 };
const DAY_START = new Date(2026, 11, 14).getTime();
const ROUTINE = { id: 'r1', name: 'Week', days: 31, blocks: [block()] };
const account = { memberId: 'm1', displayName: 'Ada', role: 'owner', server: 'https://time.acme.example' };
const keyBundle = {
  public_key: 'p',
  wrapped_private_key: 'w',
  wrap_nonce: 'n',
  kdf_salt: 's',
  kdf_opslimit: 2,
  kdf_memlimit: 67_108_864,
  key_fingerprint: 'f',
};

type Case = [label: string, call: () => Promise<unknown>, cmd: string, args: Record<string, unknown>, answer: unknown];

const cases: Case[] = [
  ['agentApi.status', () => agentApi.status(), 'agent_status', { dayStartMs: DAY_START }, status()],
  [
    'agentApi.totals',
    () => agentApi.totals(),
    'agent_totals',
    { weekStartMs: DAY_START, monthStartMs: new Date(2026, 11, 1).getTime() },
    totals(),
  ],
  ['agentApi.setTotalsPeriod', () => agentApi.setTotalsPeriod('month'), 'set_totals_period', { period: 'month' }, null],
  ['agentApi.startTimer', () => agentApi.startTimer(), 'start_timer', {}, null],
  ['agentApi.pauseTimer', () => agentApi.pauseTimer(), 'pause_timer', {}, null],
  ['agentApi.setNoteDraft', () => agentApi.setNoteDraft('Invoices'), 'set_note_draft', { note: 'Invoices' }, null],
  ['agentApi.takePendingLink', () => agentApi.takePendingLink(), 'take_pending_link', {}, 'https://x/join/t'],
  ['agentApi.retryLocalState', () => agentApi.retryLocalState(), 'retry_local_state', {}, null],
  ['agentApi.setAsideLocalState', () => agentApi.setAsideLocalState(), 'set_aside_local_state', {}, null],
  [
    'agentApi.previewEnrollment',
    () => agentApi.previewEnrollment('L'),
    'preview_enrollment',
    { link: 'L' },
    { serverHost: 'h', organizationName: 'o', memberName: 'm', fingerprint: 'f', fingerprintHex: 'ff' },
  ],
  [
    'agentApi.confirmEnrollment',
    () => agentApi.confirmEnrollment('L', 'ff'),
    'confirm_enrollment',
    { link: 'L', fingerprintHex: 'ff' },
    null,
  ],
  [
    'agentApi.openScreenRecordingSettings',
    () => agentApi.openScreenRecordingSettings(),
    'open_screen_recording_settings',
    {},
    null,
  ],
  ['agentApi.launchAtLogin', () => agentApi.launchAtLogin(), 'launch_at_login', {}, true],
  [
    'agentApi.setLaunchAtLogin',
    () => agentApi.setLaunchAtLogin(false),
    'set_launch_at_login',
    { enabled: false },
    null,
  ],
  ['agentApi.fitWindowHeight', () => agentApi.fitWindowHeight(412), 'fit_window_height', { height: 412 }, null],
  ['agentApi.hasWindowMaterial', () => agentApi.hasWindowMaterial(), 'has_window_material', {}, false],
  ['agentApi.quit', () => agentApi.quit(), 'quit_app', {}, null],
  ['agentApi.openToday', () => agentApi.openToday(null), 'open_today', { choice: null }, null],
  ['agentApi.openToday with a choice', () => agentApi.openToday('meal'), 'open_today', { choice: 'meal' }, null],
  ['agentApi.setTodayUnsaved', () => agentApi.setTodayUnsaved(true), 'set_today_unsaved', { unsaved: true }, null],
  ['agentApi.hideToday', () => agentApi.hideToday(), 'hide_today', {}, null],
  ['agentApi.dismissNameNotice', () => agentApi.dismissNameNotice(), 'dismiss_name_notice', {}, null],
  ['agentApi.renameWithPassword', () => agentApi.renameWithPassword(), 'rename_with_password', {}, null],
  ['agentApi.renameNotNow', () => agentApi.renameNotNow(), 'rename_not_now', {}, null],
  ['agentApi.moveOldCopyToTrash', () => agentApi.moveOldCopyToTrash(), 'move_old_copy_to_trash', {}, null],
  ['agentApi.showOldCopy', () => agentApi.showOldCopy(), 'show_old_copy', {}, null],
  [
    'agentApi.recordViewFailure',
    () => agentApi.recordViewFailure('preview'),
    'record_view_failure',
    { view: 'preview' },
    null,
  ],
  ['deskApi.account', () => deskApi.account(), 'desk_account', {}, null],
  [
    'deskApi.signIn',
    () => deskApi.signIn('https://s', 'a@b', ' pw '),
    'desk_sign_in',
    { server: 'https://s', email: 'a@b', password: ' pw ' },
    account,
  ],
  ['deskApi.signOut', () => deskApi.signOut(), 'desk_sign_out', {}, null],
  ['deskApi.openWindow', () => deskApi.openWindow(), 'open_owner_window', {}, null],
  ['deskApi.openWebPanel', () => deskApi.openWebPanel(), 'open_web_panel', {}, null],
  [
    'deskApi.organization',
    () => deskApi.organization(),
    'desk_read',
    { path: '/v1/organization' },
    { id: 'o', name: 'Acme', timezone: 'UTC', minimum: null },
  ],
  ['deskApi.team', () => deskApi.team(), 'desk_read', { path: '/v1/team' }, []],
  [
    'deskApi.day',
    () => deskApi.day('m 1', '2026-12-14'),
    'desk_read',
    { path: '/v1/members/m 1/day?on=2026-12-14' },
    {
      member_id: 'm',
      display_name: 'd',
      day: '2026-12-14',
      now: null,
      worked_seconds: 0,
      minimum_seconds: null,
      week_seconds: 0,
      week_minimum_seconds: null,
      break_seconds: 0,
      blocks: [],
      computers: [],
      screenshots: { taken: 0, discarded: { count: 0, seconds: 0 }, deleted: { count: 0, seconds: 0 } },
    },
  ],
  [
    'deskApi.screenshots',
    () => deskApi.screenshots('a&b', Date.UTC(2026, 11, 14, 8), Date.UTC(2026, 11, 14, 9, 30)),
    'desk_read',
    {
      path: '/v1/screenshots?member_id=a%26b&start=2026-12-14T08%3A00%3A00.000Z&end=2026-12-14T09%3A30%3A00.000Z',
    },
    [{ id: 's', captured_at: 't' }],
  ],
  ['deskApi.keyBundle', () => deskApi.keyBundle(), 'desk_read', { path: '/v1/organization/key' }, keyBundle],
  [
    'deskApi.audit',
    () => deskApi.audit({ page: 2, pageSize: 50, actions: 'entry edited' }),
    'desk_read',
    { path: '/v1/audit?page=2&page_size=50&actions=entry+edited' },
    { entries: [], total: 0, page: 2, page_size: 50 },
  ],
  [
    'deskApi.verifyChain',
    () => deskApi.verifyChain(),
    'desk_read',
    { path: '/v1/audit/verify' },
    { is_valid: true, checked: 3, first_invalid_id: null },
  ],
  [
    'deskApi.thumbnail',
    () => deskApi.thumbnail('s1'),
    'desk_read_bytes',
    { path: '/v1/screenshots/s1/thumbnail' },
    [1, 2, 255],
  ],
  ['planApi.today', () => planApi.today(), 'today_plan', { local: LOCAL, dayStartMs: DAY_START }, plan()],
  [
    'planApi.saveDayPlan',
    () => planApi.saveDayPlan([block()]),
    'save_day_plan',
    { local: LOCAL, blocks: [block()], routineId: null },
    null,
  ],
  [
    'planApi.applyRoutineToday',
    () => planApi.applyRoutineToday(ROUTINE),
    'save_day_plan',
    { local: LOCAL, blocks: ROUTINE.blocks, routineId: 'r1' },
    null,
  ],
  [
    'planApi.previewBreak',
    () => planApi.previewBreak('meal', 30),
    'preview_break',
    { local: LOCAL, kind: 'meal', minutes: 30 },
    null,
  ],
  [
    'planApi.startBreak',
    () => planApi.startBreak('personal', 15),
    'start_break',
    { local: LOCAL, kind: 'personal', minutes: 15 },
    null,
  ],
  ['planApi.startPomodoroBreak', () => planApi.startPomodoroBreak(5), 'start_pomodoro_break', { minutes: 5 }, null],
  ['planApi.addBreakTime', () => planApi.addBreakTime(10), 'add_break_time', { minutes: 10 }, null],
  ['planApi.backToWork', () => planApi.backToWork(), 'back_to_work', {}, null],
  ['planApi.workThrough', () => planApi.workThrough(), 'work_through_break_block', { local: LOCAL }, null],
  ['planApi.routines', () => planApi.routines(), 'routines', {}, [ROUTINE]],
  ['planApi.saveRoutine', () => planApi.saveRoutine(ROUTINE), 'save_routine', { routine: ROUTINE }, null],
  ['planApi.deleteRoutine', () => planApi.deleteRoutine('r1'), 'delete_routine', { id: 'r1' }, null],
  ['planApi.acceptPrivacyNotice', () => planApi.acceptPrivacyNotice(), 'accept_privacy_notice', {}, null],
  [
    'activityApi.forDay',
    () => activityApi.forDay('2026-12-14'),
    'activity_for_day',
    { day: '2026-12-14' },
    [{ atMs: 1, code: 'app_opened', idleMinutes: null }],
  ],
  ['activityApi.dismissAutoStop', () => activityApi.dismissAutoStop(), 'dismiss_auto_stop', {}, null],
  ['previewApi.current', () => previewApi.current(), 'preview_capture', {}, null],
  ['previewApi.keep', () => previewApi.keep('s1'), 'keep_preview', { screenshotId: 's1' }, null],
  ['previewApi.discard', () => previewApi.discard('s1'), 'discard_preview', { screenshotId: 's1' }, 4],
  [
    'routineFileApi.pickImport',
    () => routineFileApi.pickImport(),
    'pick_routine_import',
    {},
    { status: 'preview', token: 't', fileName: 'r.json', routines: [] },
  ],
  ['routineFileApi.applyImport', () => routineFileApi.applyImport('t'), 'apply_routine_import', { token: 't' }, 2],
  ['routineFileApi.cancelImport', () => routineFileApi.cancelImport(), 'cancel_routine_import', {}, null],
  [
    'routineFileApi.exportAll',
    () => routineFileApi.exportAll(),
    'export_routines',
    {},
    { status: 'exported', count: 2, fileName: 'routines.vostrel-routine.json' },
  ],
  [
    'sentScreenshotApi.list',
    () => sentScreenshotApi.list(),
    'sent_screenshots',
    { dayStartMs: DAY_START },
    { screenshots: [], deletionsUsedToday: 0, dailyDeletions: 3 },
  ],
  [
    'sentScreenshotApi.delete',
    () => sentScreenshotApi.delete('s1'),
    'delete_sent_screenshot',
    { id: 's1' },
    { minutesRemoved: 10, deletionsLeftToday: 2 },
  ],
];

function atNow(): void {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(NOW);
}

describe('every wrapper', () => {
  it('covers the 56 commands of the back end', () => {
    expect(new Set(cases.map(([, , cmd]) => cmd)).size).toBe(56);
  });

  it.each(cases)('%s sends %s with its arguments and takes a good answer', async (_label, call, cmd, args, answer) => {
    atNow();
    const shell = new FakeShell().answer(cmd, answer).install();
    await expect(call()).resolves.toBeDefined();
    expect(shell.requests.map((request) => ({ cmd: request.cmd, args: request.args }))).toStrictEqual([{ cmd, args }]);
  });

  it.each(cases.filter(([, , cmd]) => cmd !== 'desk_read_bytes'))(
    '%s refuses an answer of the wrong shape',
    async (_label, call, cmd) => {
      atNow();
      new FakeShell().answer(cmd, { unexpected: true }).install();
      await expect(call()).rejects.toStrictEqual(new AgentCommandError(UNEXPECTED_RESPONSE_TEXT));
    },
  );
});

describe('readDeskBytes', () => {
  it.each<[string, unknown]>([
    ['a list of byte values', [0, 127, 255]],
    ['a raw buffer', new Uint8Array([0, 127, 255]).buffer],
  ])('reads %s', async (_case, answer) => {
    new FakeShell().answer('desk_read_bytes', answer).install();
    await expect(readDeskBytes('/v1/screenshots/x/thumbnail')).resolves.toStrictEqual(new Uint8Array([0, 127, 255]));
  });

  it.each<[string, (shell: FakeShell) => FakeShell, string]>([
    ["the back end's text", (shell) => shell.fail('desk_read_bytes', 'Signed out'), 'Signed out'],
    ['the fallback for a reason without text', (shell) => shell.fail('desk_read_bytes', 7), NO_REASON_TEXT],
    [
      'the unexpected-response text for values that are not bytes',
      (shell) => shell.answer('desk_read_bytes', [1, 256]),
      UNEXPECTED_RESPONSE_TEXT,
    ],
  ])('fails with %s', async (_case, arrange, message) => {
    arrange(new FakeShell()).install();
    await expect(readDeskBytes('/p')).rejects.toStrictEqual(new AgentCommandError(message));
  });
});

describe('auditQuery', () => {
  it.each<[string, Parameters<typeof auditQuery>[0], string]>([
    ['only the page when nothing is set', { page: 1, pageSize: 50 }, 'page=1&page_size=50'],
    [
      'every filter, in order and form-encoded',
      { page: 1, pageSize: 50, actions: 'a b', memberId: 'm/1', end: '2026-12-31', start: '2026-12-01' },
      'page=1&page_size=50&start=2026-12-01&end=2026-12-31&member_id=m%2F1&actions=a+b',
    ],
  ])('%s', (_case, query, text) => {
    expect(auditQuery(query)).toBe(text);
  });
});

describe('argument builders in New York', () => {
  it.each<[string, number, ReturnType<typeof localDayOf>]>([
    ['a Monday morning', NOW, LOCAL],
    [
      'a Sunday just before midnight',
      new Date(2026, 11, 20, 23, 59, 59).getTime(),
      { day: '2026-12-20', weekday: 6, offsetMinutes: -300, minute: 1439 },
    ],
    [
      'a summer day',
      new Date(2026, 6, 1, 0, 0).getTime(),
      { day: '2026-07-01', weekday: 2, offsetMinutes: -240, minute: 0 },
    ],
  ])('localDayOf %s', (_case, moment, local) => {
    expect(localDayOf(moment)).toStrictEqual(local);
  });

  it('puts the week start on the Monday, also across a month', () => {
    expect(totalsStarts(new Date(2027, 0, 3, 12).getTime())).toStrictEqual({
      weekStartMs: new Date(2026, 11, 28).getTime(),
      monthStartMs: new Date(2027, 0, 1).getTime(),
    });
    expect(localDayStartMs(NOW)).toBe(DAY_START);
  });
});
