import type { OrganizationMinimum, TeamMember } from '../../api/deskRecords.ts';
import { minutesText } from '../../presentation.ts';
import type * as z from 'zod/mini';

// The owner window's texts for the server's figures.

type Minimum = z.infer<typeof OrganizationMinimum>;

export const NOW_TEXTS: Readonly<Record<TeamMember['now'], string>> = {
  working: 'Working',
  on_a_break: 'On a break',
  not_started: 'Not started',
  not_working: 'Not working',
};

export const ROLE_TEXTS = { owner: 'Owner', admin: 'Admin', engineer: 'Engineer' } as const;

export function workDayCount(workDays: number): number {
  let count = 0;
  for (let day = 0; day < 7; day += 1) {
    count += (workDays >> day) & 1;
  }
  return Math.max(1, count);
}

export function minimumText(minimum: Minimum): string {
  const days = workDayCount(minimum.work_days);
  const perDay = minimum.mode === 'day' ? minimum.minutes : Math.round(minimum.minutes / days);
  const perWeek = minimum.mode === 'week' ? minimum.minutes : minimum.minutes * days;
  return `minimum ${minutesText(perDay)} a day, ${minutesText(perWeek)} a week`;
}

/** The member table's screenshot cell: one line per kind removed, "None" when nothing was taken either. */
export function screenshotLines(
  member: Pick<TeamMember, 'discarded_today' | 'deleted_today' | 'last_screenshot_at'>,
): string[] {
  const lines: string[] = [];
  if (member.discarded_today.count > 0) {
    lines.push(`${member.discarded_today.count} discarded · ${Math.round(member.discarded_today.seconds / 60)}m`);
  }
  if (member.deleted_today.count > 0) {
    lines.push(`${member.deleted_today.count} deleted · ${Math.round(member.deleted_today.seconds / 60)}m`);
  }
  if (lines.length === 0 && member.last_screenshot_at === null) {
    lines.push('None');
  }
  return lines;
}

/** ab12cd34ef → "ab12 cd34 ef" */
export function fingerprintGroups(fingerprint: string): string {
  return (fingerprint.match(/.{1,4}/g) ?? []).join(' ');
}

/** Local midnight of a date text such as 2026-12-14, and of the day after it. */
export function dayBounds(day: string): { startMs: number; endMs: number } {
  const [year = 0, month = 1, date = 1] = day.split('-').map(Number);
  return { startMs: new Date(year, month - 1, date).getTime(), endMs: new Date(year, month - 1, date + 1).getTime() };
}
