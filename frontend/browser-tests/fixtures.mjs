// @ts-check

// Answers of a healthy back end, in the mock shell's envelopes. The moments
// are New York times on Monday 14 December 2026.

/** @typedef {import('./mockShell.mjs').Envelope} Envelope */

/**
 * @param {number} hours
 * @param {number} minutes
 * @param {number} [seconds]
 */
export function at(hours, minutes, seconds = 0) {
  // 14 December 2026 is in standard time: UTC−5.
  return Date.UTC(2026, 11, 14, hours + 5, minutes, seconds);
}

export const MONDAY_10AM = at(10, 0);

/** @param {unknown} value @returns {Envelope} */
export const ok = (value) => ({ ok: true, value });

/** @param {unknown} error @returns {Envelope} */
export const fail = (error) => ({ ok: false, error });

/** @param {Record<string, unknown>} [change] */
export function status(change = {}) {
  return {
    enrolled: true,
    organizationName: 'Acme',
    memberName: 'Dana Reyes',
    serverHost: 'time.acme.example',
    fingerprint: 'AB12 CD34 EF56 7890 1A2B',
    captureTemplate: 'every_10_min',
    running: false,
    startedAtMs: null,
    note: null,
    todaySeconds: 3600,
    captureState: 'active',
    appUsage: 'on',
    lastCaptureAtMs: null,
    pending: { entries: 0, screenshots: 0 },
    rejected: [],
    deviceRevoked: false,
    syncProblem: null,
    connection: 'online',
    stateProblem: null,
    update: 'none',
    nameNotice: false,
    rename: 'none',
    autoStop: null,
    version: '0.6.8',
    ...change,
  };
}

/** @param {Record<string, unknown>} [change] */
export function totals(change = {}) {
  return { period: 'week', seconds: 36_000, source: 'all_computers', asOfMs: at(9, 45), ...change };
}

/** @param {Record<string, unknown>} [change] */
export function block(change = {}) {
  return {
    id: '6f1c1b9e-0b7a-4d0e-9c55-0f5d1c2a3b4c',
    name: 'Morning',
    kind: 'work',
    start: 540,
    end: 660,
    placement: 'flexible',
    pomodoro: null,
    part: null,
    shortened: false,
    ...change,
  };
}

/** @param {Record<string, unknown>} [change] */
export function plan(change = {}) {
  return {
    blocks: [
      block(),
      block({ id: 'b2', name: 'Lunch', kind: 'meal', start: 720, end: 765 }),
      block({ id: 'b3', name: 'Afternoon', start: 765, end: 1020 }),
    ],
    routineId: null,
    edited: false,
    openBreak: null,
    minimum: null,
    noticeAccepted: true,
    breakSecondsToday: 0,
    loggedSeconds: {},
    ...change,
  };
}

/**
 * Replies for an enrolled popover; `change` replaces whole answers.
 * @param {{ status?: Record<string, unknown>, totals?: Record<string, unknown>, plan?: Record<string, unknown> }} [change]
 * @param {Record<string, import('./mockShell.mjs').MockReply>} [more]
 * @returns {Record<string, import('./mockShell.mjs').MockReply>}
 */
export function popoverReplies(change = {}, more = {}) {
  return {
    has_window_material: ok(false),
    agent_status: ok(status(change.status)),
    agent_totals: ok(totals(change.totals)),
    today_plan: ok(plan(change.plan)),
    take_pending_link: ok(null),
    launch_at_login: ok(false),
    fit_window_height: ok(null),
    desk_account: ok(null),
    start_timer: ok(null),
    pause_timer: ok(null),
    set_note_draft: ok(null),
    set_totals_period: ok(null),
    open_today: ok(null),
    quit_app: ok(null),
    ...more,
  };
}

/** A tiny JPEG's data URL; the preview shows whatever the back end captured. */
export const JPEG =
  'data:image/jpeg;base64,/9j/4AAQSkZJRgABAQEASABIAAD/2wBDAP//////////////////////////////////////////////////////////////////////////////////////wgALCAABAAEBAREA/8QAFBABAAAAAAAAAAAAAAAAAAAAAP/aAAgBAQABPxA=';

/** The Today window's size, from its window description. */
export const TODAY_VIEWPORT = { width: 1100, height: 760 };

/**
 * Replies for the Today window of an enrolled computer.
 * @param {Parameters<typeof popoverReplies>[0]} [change]
 * @param {Record<string, import('./mockShell.mjs').MockReply>} [more]
 */
export function todayReplies(change = {}, more = {}) {
  return popoverReplies(change, {
    routines: ok([]),
    save_day_plan: ok(null),
    preview_break: ok(null),
    start_break: ok(null),
    add_break_time: ok(null),
    back_to_work: ok(null),
    work_through_break_block: ok(null),
    set_today_unsaved: ok(null),
    hide_today: ok(null),
    accept_privacy_notice: ok(null),
    activity_for_day: ok([]),
    dismiss_auto_stop: ok(null),
    sent_screenshots: ok({ screenshots: [], deletionsUsedToday: 0, dailyDeletions: 6 }),
    ...more,
  });
}

/** @param {Record<string, unknown>} [change] */
export function routine(change = {}) {
  return {
    id: '0d9a5c1e-3f3b-4b7a-9d55-2a1c1e0f9b10',
    name: 'Weekdays',
    days: 0b11111,
    blocks: [block(), block({ id: 'r2', name: 'Lunch', kind: 'meal', start: 720, end: 765 })],
    ...change,
  };
}
