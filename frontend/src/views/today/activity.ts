import type { ActivityEvent, SentScreenshotList } from '../../api/records.ts';
import { dayText, longDate, shortDate } from '../../presentation.ts';

// Texts of the activity list and of the sent-screenshot tables.

type Code = ActivityEvent['code'];

const ACTIVITY_TEXTS: Readonly<Record<Exclude<Code, 'idle_paused'>, string>> = {
  timer_started: 'You started the timer',
  timer_paused: 'You paused the timer',
  sleep_paused: 'Paused while your computer slept',
  app_opened: 'Vostrel Halyx opened',
  app_quit: 'You quit Vostrel Halyx',
  app_closed_running: 'Vostrel Halyx closed while the timer was running',
  meal_break_started: 'Meal break started',
  personal_break_started: 'Personal time started',
  pomodoro_break_started: 'Pomodoro break started',
  back_to_work: 'You pressed Back to Work',
  break_over_resumed: 'Break over. The timer started again',
  offline: 'No internet connection. Time and screenshots are kept on this computer',
  server_unavailable: 'Server unreachable. Time and screenshots are kept on this computer',
  online: 'Connection is back',
  uploaded: 'Everything uploaded',
};

export const stopCodes: ReadonlySet<Code> = new Set<Code>(['idle_paused', 'sleep_paused', 'app_closed_running']);

export function activityText(event: ActivityEvent): string {
  if (event.code === 'idle_paused') {
    const minutes = event.idleMinutes;
    return `Paused after ${minutes} ${minutes === 1 ? 'minute' : 'minutes'} without activity`;
  }
  return ACTIVITY_TEXTS[event.code];
}

export interface ActivityDay {
  readonly key: string;
  readonly label: string;
  readonly longLabel: string;
  readonly isToday: boolean;
}

/** Today and the six days before it, each taken at its noon so a clock change cannot skip a day. */
export function activityDays(now: number = Date.now()): ActivityDay[] {
  const today = new Date(now);
  return Array.from({ length: 7 }, (_, back) => {
    const noon = new Date(today.getFullYear(), today.getMonth(), today.getDate() - back, 12).getTime();
    return {
      key: dayText(noon),
      label: back === 0 ? 'Today' : back === 1 ? 'Yesterday' : shortDate(noon),
      longLabel: longDate(noon),
      isToday: back === 0,
    };
  });
}

export type SentScreenshot = SentScreenshotList['screenshots'][number];

export function sentStatusText(shot: SentScreenshot): string {
  const minutes = shot.minutesRemoved ?? 0;
  switch (shot.removal) {
    case 'deleted':
      return `Deleted · ${minutes}m removed`;
    case 'discarded':
      return `Discarded · ${minutes}m removed`;
    case null:
      return 'Sent';
  }
}

/** The work seconds a deletion removes: halves round up, never below 0. */
export function coveredSeconds(shot: Pick<SentScreenshot, 'takenAtMs' | 'coversFromMs'>): number {
  return Math.max(0, Math.round((shot.takenAtMs - shot.coversFromMs) / 1000));
}

export function deletionsLeft(list: Pick<SentScreenshotList, 'dailyDeletions' | 'deletionsUsedToday'>): number {
  return Math.max(0, list.dailyDeletions - list.deletionsUsedToday);
}
