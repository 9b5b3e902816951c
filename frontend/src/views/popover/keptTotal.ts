import type { StatusState } from '../../api/feeds.ts';

export interface KeptTotal {
  /** Period, week start and month start: a new key is a new figure. */
  readonly key: string;
  readonly seconds: number;
}

type Ready = Extract<StatusState, { kind: 'ready' }>;

/**
 * The period total to show, counted on while the timer runs when `live`.
 * While entries are still uploading the server's figure can lag behind the
 * one already shown, so for the same key it never drops then.
 */
export function shownTotal(ready: Ready, now: number, kept: KeptTotal | null, live: boolean): KeptTotal | null {
  if (ready.totals.kind === 'unavailable') {
    return null;
  }
  const { totals, starts } = ready.totals;
  const key = [totals.period, starts.weekStartMs, starts.monthStartMs].join(':');
  const running = live && ready.status.running ? Math.max(0, (now - ready.fetchedAt) / 1000) : 0;
  const seconds = totals.seconds + running;
  if (ready.status.pending.entries > 0 && kept !== null && kept.key === key) {
    return { key, seconds: Math.max(kept.seconds, seconds) };
  }
  return { key, seconds };
}
