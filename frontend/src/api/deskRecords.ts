import * as z from 'zod/mini';
import { bool, MinimumMode, num, Placement, text } from './recordParts.ts';

// The owner desk's server reads, relayed as the server wrote them: their keys
// are the server's snake_case ones. Built on their first check, like the
// agent's records (records.ts): only the owner window reads them, and the
// popover's page, whose first run holds this module too, never builds them.

export const OrganizationMinimum = z.lazy(() => z.object({ mode: MinimumMode, minutes: num, work_days: num }));

export const Organization = z.lazy(() =>
  z.object({
    id: text,
    name: text,
    timezone: text,
    minimum: z.nullable(OrganizationMinimum),
  }),
);
export type Organization = z.infer<typeof Organization>;

export const RemovalCount = z.lazy(() => z.object({ count: num, seconds: num }));

const MemberNow = z.enum(['working', 'on_a_break', 'not_started', 'not_working']);

export const TeamMember = z.lazy(() =>
  z.object({
    member_id: text,
    display_name: text,
    now: MemberNow,
    today_seconds: num,
    week_seconds: num,
    last_screenshot_at: z.nullable(text),
    today_minimum_seconds: z.nullable(num),
    week_minimum_seconds: z.nullable(num),
    break_seconds_today: num,
    discarded_today: RemovalCount,
    deleted_today: RemovalCount,
  }),
);
export type TeamMember = z.infer<typeof TeamMember>;

export const MemberDayBlock = z.lazy(() =>
  z.object({
    id: text,
    name: text,
    starts_at: text,
    ends_at: text,
    placement: Placement,
    pomodoro_work_minutes: z.nullable(num),
    pomodoro_break_minutes: z.nullable(num),
  }),
);

export const MemberDay = z.lazy(() =>
  z.object({
    member_id: text,
    display_name: text,
    day: text,
    now: z.nullable(MemberNow),
    worked_seconds: num,
    minimum_seconds: z.nullable(num),
    week_seconds: num,
    week_minimum_seconds: z.nullable(num),
    break_seconds: num,
    blocks: z.array(MemberDayBlock),
    computers: z.array(z.object({ id: text, name: text, platform: text, worked_seconds: num })),
    screenshots: z.object({ taken: num, discarded: RemovalCount, deleted: RemovalCount }),
  }),
);
export type MemberDay = z.infer<typeof MemberDay>;

export const ScreenshotRef = z.lazy(() => z.object({ id: text, captured_at: text }));
export type ScreenshotRef = z.infer<typeof ScreenshotRef>;

export const KeyBundle = z.lazy(() =>
  z.object({
    public_key: text,
    wrapped_private_key: text,
    wrap_nonce: text,
    kdf_salt: text,
    kdf_opslimit: num,
    kdf_memlimit: num,
    key_fingerprint: text,
  }),
);
export type KeyBundle = z.infer<typeof KeyBundle>;

export const AuditEntry = z.lazy(() =>
  z.object({
    id: num,
    actor_type: text,
    actor_name: z.nullable(text),
    action: text,
    target_name: z.nullable(text),
    reason: z.nullable(text),
    // Present, whatever it holds: the audit view renders it only for actions it knows.
    payload: z.custom<unknown>((value) => value !== undefined),
    created_at: text,
  }),
);
export type AuditEntry = z.infer<typeof AuditEntry>;

export const AuditPage = z.lazy(() =>
  z.object({ entries: z.array(AuditEntry), total: num, page: num, page_size: num }),
);
export type AuditPage = z.infer<typeof AuditPage>;

export const ChainCheck = z.lazy(() => z.object({ is_valid: bool, checked: num, first_invalid_id: z.nullable(num) }));
export type ChainCheck = z.infer<typeof ChainCheck>;
