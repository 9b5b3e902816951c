// The only formats the views use for times, dates, durations and counts. They
// are US English whatever the system's language. The formatters are made per
// call so that each result follows the time zone the page sees at that moment:
// the popover's page stays open for the whole run of the agent.

const LOCALE = 'en-US';
const NO_BREAK_SPACE = '\u00a0';
const GENERIC_FAILURE_TEXT = 'Something went wrong. Try again.';

function format(moment: number, options: Intl.DateTimeFormatOptions): string {
  return new Intl.DateTimeFormat(LOCALE, options).format(moment);
}

/** 9:05 AM, with a no-break space so the time never wraps before its AM or PM. */
export function clockTime(moment: number): string {
  const parts = new Intl.DateTimeFormat(LOCALE, {
    hour: 'numeric',
    minute: '2-digit',
    hourCycle: 'h12',
  }).formatToParts(moment);
  // The runtime's own separator varies (a blank or a narrow no-break space),
  // so whatever stands before the day period is replaced.
  return parts
    .map((part, index) =>
      part.type === 'literal' && parts[index + 1]?.type === 'dayPeriod' ? NO_BREAK_SPACE : part.value,
    )
    .join('');
}

/** Fri, Dec 18 */
export function shortDate(moment: number): string {
  return format(moment, { weekday: 'short', month: 'short', day: 'numeric' });
}

/** Friday, December 18 */
export function longDate(moment: number): string {
  return format(moment, { weekday: 'long', month: 'long', day: 'numeric' });
}

/** December */
export function monthName(moment: number): string {
  return format(moment, { month: 'long' });
}

/** 0m, 45m, 2h, 1h 05m; hours do not wrap into days and negatives read as 0m. */
export function minutesText(minutes: number): string {
  const whole = Math.max(0, Math.floor(minutes));
  const hours = Math.floor(whole / 60);
  const rest = whole % 60;
  if (hours === 0) {
    return `${rest}m`;
  }
  if (rest === 0) {
    return `${hours}h`;
  }
  return `${hours}h ${String(rest).padStart(2, '0')}m`;
}

/** Seconds as `minutesText` reads them: a started minute does not count. */
export function durationText(seconds: number): string {
  return minutesText(Math.floor(seconds / 60));
}

/** 1 entry, 0 entries */
export function countText(count: number, singular: string, plural: string): string {
  return `${count} ${count === 1 ? singular : plural}`;
}

/** The message of a thrown error; every failed command is one. */
export function errorText(thrown: unknown): string {
  return thrown instanceof Error ? thrown.message : GENERIC_FAILURE_TEXT;
}

function padded(value: number, width: number): string {
  return String(value).padStart(width, '0');
}

/** The local calendar date as 2026-12-18. */
export function dayText(date: Date | number): string {
  const local = new Date(date);
  return [padded(local.getFullYear(), 4), padded(local.getMonth() + 1, 2), padded(local.getDate(), 2)].join('-');
}
