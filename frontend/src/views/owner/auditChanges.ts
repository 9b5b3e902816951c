import * as z from 'zod/mini';
import { MinimumMode, text } from '../../api/recordParts.ts';
import { countText, minutesText } from '../../presentation.ts';
import { REFUSAL_TEXTS } from './glossary.ts';

// The one-line rendering of an audit entry's change, for the actions whose
// payload shape is known. Any other shape only loses its line.

const LOCALE = 'en-US';
const DAY_NAMES = ['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun'] as const;

const filled = z.string().check(z.minLength(1));
const whole = z.int().check(z.gte(0));
const int = z.int();
const dateOnly = z.string().check(
  z.regex(/^\d{4}-\d{2}-\d{2}$/),
  z.refine((value) => !Number.isNaN(Date.parse(`${value}T00:00:00Z`))),
);
const moment = z.string().check(
  z.regex(/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}(:\d{2}(\.\d+)?)?(Z|[+-]\d{2}:\d{2})$/i),
  z.refine((value) => !Number.isNaN(Date.parse(value))),
);

export function money(cents: number): string {
  return new Intl.NumberFormat(LOCALE, { style: 'currency', currency: 'USD' }).format(cents / 100);
}

/** 2026-12-18 as Dec 18, 2026, the same calendar day in every zone. */
export function calendarDate(day: string): string {
  return new Intl.DateTimeFormat(LOCALE, { dateStyle: 'medium', timeZone: 'UTC' }).format(
    Date.parse(`${day}T00:00:00Z`),
  );
}

function expiryDate(value: string): string {
  return new Intl.DateTimeFormat(LOCALE, { dateStyle: 'medium' }).format(Date.parse(value));
}

function captureMoment(value: string): string {
  return new Intl.DateTimeFormat(LOCALE, { month: 'short', day: 'numeric', hour: 'numeric', minute: '2-digit' }).format(
    Date.parse(value),
  );
}

/** Mon-Fri for a run of three or more, Mon, Tue, Thu for shorter ones. */
export function workDaysText(workDays: number): string {
  const runs: number[][] = [];
  for (let day = 0; day < 7; day += 1) {
    if (((workDays >> day) & 1) === 1) {
      const last = runs[runs.length - 1];
      if (last !== undefined && last[last.length - 1] === day - 1) {
        last.push(day);
      } else {
        runs.push([day]);
      }
    }
  }
  if (runs.length === 0) {
    return 'no work days';
  }
  return runs
    .map((run) =>
      run.length >= 3
        ? `${DAY_NAMES[run[0] ?? 0]}-${DAY_NAMES[run[run.length - 1] ?? 0]}`
        : run.map((day) => DAY_NAMES[day]).join(', '),
    )
    .join(', ');
}

const fromTo = z.object({ from: text, to: text });
const minimumSide = z.nullable(z.object({ mode: MinimumMode, minutes: whole, work_days: int }));
const statement = {
  number: text,
  paid_on: dateOnly,
  total_seconds: int,
  total_minutes: z.optional(int),
  total_cents: int,
  rate_cents: int,
};

function side(value: z.infer<typeof minimumSide>): string {
  if (value === null) {
    return 'No minimum';
  }
  return value.mode === 'week'
    ? `${minutesText(value.minutes)} a week`
    : `${minutesText(value.minutes)} a day, ${workDaysText(value.work_days)}`;
}

const signed = (value: number, format: (absolute: number) => string): string =>
  `${value < 0 ? '-' : '+'}${format(Math.abs(value))}`;
const statementMinutes = (payment: { total_minutes?: number | undefined; total_seconds: number }): number =>
  payment.total_minutes ?? Math.trunc(payment.total_seconds / 60);

interface Renderer {
  readonly schema: z.ZodMiniType;
  readonly line: (payload: never) => string | null;
}

function renderer<S extends z.ZodMiniType>(schema: S, line: (payload: z.output<S>) => string | null): Renderer {
  return { schema, line: line };
}

const screenshotRemoved = renderer(
  z.object({ captured_at: moment, minutes_removed: whole }),
  (p) => `Taken ${captureMoment(p.captured_at)} · ${p.minutes_removed}m removed`,
);
const computerName = renderer(z.object({ computer_name: filled }), (p) => p.computer_name);

const RENDERERS: ReadonlyMap<string, Renderer> = new Map([
  [
    'member.updated',
    renderer(
      z.object({
        name: z.optional(fromTo),
        email: z.optional(fromTo),
        phone: z.optional(z.enum(['added', 'changed', 'removed'])),
      }),
      (p) => {
        const parts = [
          ...(p.name === undefined ? [] : [`Name ${p.name.from} to ${p.name.to}`]),
          ...(p.email === undefined ? [] : [`Email ${p.email.from} to ${p.email.to}`]),
          ...(p.phone === undefined ? [] : [`Phone ${p.phone}`]),
        ];
        return parts.length === 0 ? null : parts.join(' · ');
      },
    ),
  ],
  [
    'member.rate_changed',
    renderer(z.object({ from_cents: z.nullable(z.number()), to_cents: z.nullable(z.number()) }), (p) => {
      if (p.from_cents === null && p.to_cents === null) {
        return null;
      }
      if (p.from_cents === null) {
        return `Not set to ${money(p.to_cents ?? 0)} USD / hour`;
      }
      if (p.to_cents === null) {
        return `${money(p.from_cents)} USD / hour to Not set`;
      }
      return `${money(p.from_cents)} to ${money(p.to_cents)} USD / hour`;
    }),
  ],
  [
    'mcp_token.created',
    renderer(z.object({ name: text, expires_at: z.nullable(moment) }), (p) =>
      p.expires_at === null ? `${p.name}, never expires` : `${p.name}, expires ${expiryDate(p.expires_at)}`,
    ),
  ],
  [
    'mcp_token.revoked',
    renderer(
      z.object({ name: text, reason: z.enum(['owner', 'expired', 'password_changed', 'password_reset']) }),
      (p) => {
        const reasons = {
          owner: 'revoked by the owner',
          expired: 'expired',
          password_changed: 'password changed',
          password_reset: 'password reset',
        };
        return `${p.name}, ${reasons[p.reason]}`;
      },
    ),
  ],
  [
    'admin.invited',
    renderer(
      z.object({ name: text, email: text, expires_at: moment }),
      (p) => `${p.name} · ${p.email} · link expires ${expiryDate(p.expires_at)}`,
    ),
  ],
  ['admin.joined', renderer(z.object({ name: filled }), (p) => p.name)],
  [
    'admin.removed',
    renderer(z.object({ name: filled, had_joined: z.optional(z.boolean()) }), (p) =>
      p.had_joined === false ? 'Unused invitation' : null,
    ),
  ],
  [
    'org.seat_limit_changed',
    renderer(z.object({ from: whole, to: whole }), (p) => `Seat limit changed from ${p.from} to ${p.to}`),
  ],
  [
    'org.minimum_changed',
    renderer(
      z.object({ before: minimumSide, after: minimumSide, effective_from: dateOnly }),
      (p) => `${side(p.before)} to ${side(p.after)} · from ${calendarDate(p.effective_from)}`,
    ),
  ],
  [
    'payment.approved',
    renderer(
      z.object(statement),
      (p) =>
        `${p.number} · ${minutesText(statementMinutes(p))} at ${money(p.rate_cents)} per hour · ${money(p.total_cents)} · paid ${calendarDate(p.paid_on)}`,
    ),
  ],
  [
    'payment.adjusted',
    renderer(z.object({ ...statement, adjusts_number: z.optional(text) }), (p) =>
      [
        p.adjusts_number === undefined ? p.number : `${p.number} adjusts ${p.adjusts_number}`,
        signed(statementMinutes(p), minutesText),
        signed(p.total_cents, money),
      ].join(' · '),
    ),
  ],
  [
    'payment.voided',
    renderer(
      z.object({ numbers: z.array(text).check(z.minLength(1)), total_cents: int }),
      (p) => `${p.numbers.join(', ')} · ${money(p.total_cents)}`,
    ),
  ],
  [
    'payments.exported',
    renderer(
      z.object({ paid_from: dateOnly, paid_to: dateOnly, statements: z.int().check(z.gt(0)) }),
      (p) =>
        `${calendarDate(p.paid_from)} to ${calendarDate(p.paid_to)} · ${countText(p.statements + 1, 'file', 'files')}`,
    ),
  ],
  ['payments.purged', renderer(z.object({ count: whole }), (p) => countText(p.count, 'statement', 'statements'))],
  ['screenshot.discarded', screenshotRemoved],
  ['screenshot.deleted_with_time', screenshotRemoved],
  [
    'screenshot.discard_refused',
    renderer(
      z.object({ captured_at: moment, code: text }),
      (p) => `Taken ${captureMoment(p.captured_at)} · ${REFUSAL_TEXTS.get(p.code) ?? 'Refused by the server'}`,
    ),
  ],
  ['owner.desktop_signed_in', computerName],
  ['admin.desktop_signed_in', computerName],
]);

/** The change line of an entry, or null for an action without one or a payload of another shape. */
export function changeLine(action: string, payload: unknown): string | null {
  const render = RENDERERS.get(action);
  if (render === undefined) {
    return null;
  }
  const checked = render.schema.safeParse(payload);
  return checked.success ? render.line(checked.data as never) : null;
}
