import { describe, expect, it } from 'vitest';
import { calendarDate, changeLine, workDaysText } from '../src/views/owner/auditChanges.ts';
import { pageCount } from '../src/views/owner/AuditTab.tsx';
import { AUDIT_ACTIONS } from '../src/views/owner/glossary.ts';
import { dayBounds, fingerprintGroups, minimumText, screenshotLines } from '../src/views/owner/ownerTexts.ts';

const NBSP = '\u00a0';

describe('changeLine', () => {
  const statement = {
    number: 'PS-7',
    paid_on: '2026-12-18',
    total_seconds: 36_000,
    total_cents: 45_000,
    rate_cents: 1250,
  };
  it.each<[string, unknown, string | null]>([
    [
      'member.updated',
      { name: { from: 'Dana', to: 'Dana R.' }, phone: 'changed' },
      'Name Dana to Dana R. · Phone changed',
    ],
    [
      'member.updated',
      { email: { from: 'd***@a.example', to: 'r***@a.example' } },
      'Email d***@a.example to r***@a.example',
    ],
    ['member.updated', {}, null],
    ['member.rate_changed', { from_cents: null, to_cents: 1250 }, 'Not set to $12.50 USD / hour'],
    ['member.rate_changed', { from_cents: 1250, to_cents: null }, '$12.50 USD / hour to Not set'],
    ['member.rate_changed', { from_cents: 1250, to_cents: 1500 }, '$12.50 to $15.00 USD / hour'],
    ['member.rate_changed', { from_cents: null, to_cents: null }, null],
    ['mcp_token.created', { name: 'ci', expires_at: null }, 'ci, never expires'],
    ['mcp_token.created', { name: 'ci', expires_at: '2026-12-31T12:00:00Z' }, 'ci, expires Dec 31, 2026'],
    ['mcp_token.created', { name: 'ci', expires_at: '2026-12-31' }, null],
    ['mcp_token.revoked', { name: 'ci', reason: 'password_reset' }, 'ci, password reset'],
    [
      'admin.invited',
      { name: 'Ana', email: 'a***@x.example', expires_at: '2026-12-20T10:00:00+01:00' },
      'Ana · a***@x.example · link expires Dec 20, 2026',
    ],
    ['admin.joined', { name: 'Ana' }, 'Ana'],
    ['admin.joined', { name: '' }, null],
    ['admin.removed', { name: 'Ana', had_joined: false }, 'Unused invitation'],
    ['admin.removed', { name: 'Ana', had_joined: true }, null],
    ['org.seat_limit_changed', { from: 5, to: 10 }, 'Seat limit changed from 5 to 10'],
    ['org.seat_limit_changed', { from: -1, to: 10 }, null],
    [
      'org.minimum_changed',
      { before: null, after: { mode: 'day', minutes: 480, work_days: 0b11111 }, effective_from: '2026-12-21' },
      'No minimum to 8h a day, Mon-Fri · from Dec 21, 2026',
    ],
    [
      'org.minimum_changed',
      {
        before: { mode: 'week', minutes: 2400, work_days: 31 },
        after: { mode: 'day', minutes: 450, work_days: 0b1011 },
        effective_from: '2026-12-21',
      },
      '40h a week to 7h 30m a day, Mon, Tue, Thu · from Dec 21, 2026',
    ],
    ['payment.approved', statement, 'PS-7 · 10h at $12.50 per hour · $450.00 · paid Dec 18, 2026'],
    [
      'payment.approved',
      { ...statement, total_minutes: 599 },
      'PS-7 · 9h 59m at $12.50 per hour · $450.00 · paid Dec 18, 2026',
    ],
    [
      'payment.adjusted',
      { ...statement, total_seconds: -5400, total_cents: -1875, adjusts_number: 'PS-6' },
      'PS-7 adjusts PS-6 · -1h 30m · -$18.75',
    ],
    ['payment.adjusted', { ...statement, total_seconds: 1800, total_cents: 625 }, 'PS-7 · +30m · +$6.25'],
    ['payment.voided', { numbers: ['PS-1', 'PS-2'], total_cents: 10_000 }, 'PS-1, PS-2 · $100.00'],
    ['payment.voided', { numbers: [], total_cents: 10_000 }, null],
    [
      'payments.exported',
      { paid_from: '2026-12-01', paid_to: '2026-12-15', statements: 2 },
      'Dec 1, 2026 to Dec 15, 2026 · 3 files',
    ],
    ['payments.purged', { count: 1 }, '1 statement'],
    [
      'screenshot.discarded',
      { captured_at: '2026-12-18T14:05:00Z', minutes_removed: 10 },
      `Taken Dec 18, 9:05${NBSP}AM · 10m removed`,
    ],
    [
      'screenshot.discard_refused',
      { captured_at: '2026-12-18T14:05:00Z', code: 'interval_too_old' },
      `Taken Dec 18, 9:05${NBSP}AM · Older than 7 days`,
    ],
    [
      'screenshot.discard_refused',
      { captured_at: '2026-12-18T14:05:00Z', code: 'solar_flare' },
      `Taken Dec 18, 9:05${NBSP}AM · Refused by the server`,
    ],
    ['owner.desktop_signed_in', { computer_name: 'dana-laptop' }, 'dana-laptop'],
    ['device.enrolled', { computer_name: 'dana-laptop' }, null],
    ['admin.joined', 'Ana', null],
  ])('%s %j', (action, payload, line) => {
    // The platform's own spacing before AM or PM varies; the test only fixes the words.
    expect(changeLine(action, payload)?.replace(/[\u202f ](AM|PM)/g, `${NBSP}$1`) ?? null).toBe(line);
  });

  it('shows a calendar date as the same day in every zone', () =>
    expect(calendarDate('2026-01-01')).toBe('Jan 1, 2026'));

  it.each([
    [0b0011111, 'Mon-Fri'],
    [0b0001011, 'Mon, Tue, Thu'],
    [0b1100011, 'Mon, Tue, Sat, Sun'],
    [0b1110111, 'Mon-Wed, Fri-Sun'],
    [0, 'no work days'],
  ])('work days %i read %s', (days, text) => expect(workDaysText(days)).toBe(text));

  it('offers every glossary code once', () => expect(new Set(AUDIT_ACTIONS).size).toBe(AUDIT_ACTIONS.length));
});

describe('owner texts', () => {
  it('pages 50 entries at a time, at least one page', () => {
    expect([0, 50, 51, 101].map(pageCount)).toEqual([1, 1, 2, 3]);
  });

  it('turns a minimum into a day and a week', () => {
    expect(minimumText({ mode: 'day', minutes: 480, work_days: 0b11111 })).toBe('minimum 8h a day, 40h a week');
    expect(minimumText({ mode: 'week', minutes: 2400, work_days: 0b111 })).toBe('minimum 13h 20m a day, 40h a week');
    expect(minimumText({ mode: 'week', minutes: 600, work_days: 0 })).toBe('minimum 10h a day, 10h a week');
  });

  it('lists removals, or None when nothing was taken', () => {
    const none = { count: 0, seconds: 0 };
    expect(
      screenshotLines({
        discarded_today: { count: 2, seconds: 1230 },
        deleted_today: { count: 1, seconds: 600 },
        last_screenshot_at: null,
      }),
    ).toEqual(['2 discarded · 21m', '1 deleted · 10m']);
    expect(screenshotLines({ discarded_today: none, deleted_today: none, last_screenshot_at: null })).toEqual(['None']);
    expect(
      screenshotLines({ discarded_today: none, deleted_today: none, last_screenshot_at: '2026-12-14T15:00:00Z' }),
    ).toEqual([]);
  });

  it('groups a fingerprint by four', () => expect(fingerprintGroups('ab12cd34ef')).toBe('ab12 cd34 ef'));

  it('bounds a day by its local midnights, 23 hours on the spring change', () => {
    const { startMs, endMs } = dayBounds('2026-03-08');
    expect(new Date(startMs).toISOString()).toBe('2026-03-08T05:00:00.000Z');
    expect(endMs - startMs).toBe(23 * 3_600_000);
  });
});
