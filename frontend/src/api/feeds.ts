import { useLayoutEffect, useState } from 'preact/hooks';
import { AgentCommandError } from '../commands.ts';
import { errorText } from '../presentation.ts';
import { agentApi } from './agent.ts';
import { onStatusChanged, subscription } from './events.ts';
import { localDayOf, totalsStarts, type TotalsStarts } from './localDay.ts';
import { planApi } from './plan.ts';
import type { AgentStatus, AgentTotals, TodayPlan } from './records.ts';

// The two loaders that the popover and the Today window share. Each keeps its
// last answer on screen while a new load runs; overlapping loads are not
// ordered, so the one that finishes last is shown.

export type Clock = () => number;

export type TotalsResult =
  | { readonly kind: 'ready'; readonly totals: AgentTotals; readonly starts: TotalsStarts }
  | { readonly kind: 'unavailable' };

export type StatusState =
  | { readonly kind: 'loading' }
  | { readonly kind: 'ready'; readonly status: AgentStatus; readonly totals: TotalsResult; readonly fetchedAt: number }
  | { readonly kind: 'error'; readonly message: string };

abstract class Feed {
  private readonly listeners = new Set<() => void>();

  constructor(protected readonly clock: Clock) {}

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  protected changed(): void {
    this.listeners.forEach((listener) => listener());
  }

  abstract load(): Promise<void>;

  /** Loads now, on every "status-changed" and on the feed's own timers, until the returned stop. */
  start(): () => void {
    void this.load();
    const events = subscription(() => onStatusChanged(() => void this.load()));
    const timers = this.timers();
    return () => {
      events.stop();
      timers.forEach((timer) => clearInterval(timer));
    };
  }

  protected abstract timers(): ReturnType<typeof setInterval>[];
}

export class StatusFeed extends Feed {
  state: StatusState = { kind: 'loading' };
  /** The clock for live figures, refreshed every second. */
  now: number;

  constructor(clock: Clock = Date.now) {
    super(clock);
    this.now = clock();
  }

  async load(): Promise<void> {
    const [status, totals] = await Promise.allSettled([agentApi.status(this.clock()), this.loadTotals()]);
    if (status.status === 'rejected') {
      const reason: unknown = status.reason;
      this.state = { kind: 'error', message: reason instanceof AgentCommandError ? reason.message : String(reason) };
    } else {
      const result = totals.status === 'fulfilled' ? totals.value : ({ kind: 'unavailable' } as const);
      this.state = { kind: 'ready', status: status.value, totals: result, fetchedAt: this.clock() };
    }
    this.changed();
  }

  /** Never fails: a totals read that fails for any reason only marks the totals unavailable. */
  private async loadTotals(): Promise<TotalsResult> {
    try {
      const starts = totalsStarts(this.clock());
      return { kind: 'ready', totals: await agentApi.totals(starts), starts };
    } catch {
      return { kind: 'unavailable' };
    }
  }

  protected timers() {
    return [
      setInterval(() => {
        this.now = this.clock();
        this.changed();
      }, 1000),
    ];
  }
}

/** Today's seconds, counted on from the answer while the timer runs. */
export function liveTodaySeconds(status: AgentStatus, fetchedAt: number, now: number): number {
  return status.running ? status.todaySeconds + Math.max(0, (now - fetchedAt) / 1000) : status.todaySeconds;
}

export const PLAN_RELOAD_MS = 30_000;

export class TodayPlanFeed extends Feed {
  plan: TodayPlan | null = null;
  error: string | null = null;
  /** The local minute of the last success, or of the feed's creation before one. */
  minute: number;

  constructor(clock: Clock = Date.now) {
    super(clock);
    this.minute = localDayOf(clock()).minute;
  }

  async load(): Promise<void> {
    try {
      this.plan = await planApi.today(this.clock());
      this.minute = localDayOf(this.clock()).minute;
      this.error = null;
    } catch (thrown) {
      this.error = errorText(thrown);
    }
    this.changed();
  }

  protected timers() {
    return [setInterval(() => void this.load(), PLAN_RELOAD_MS)];
  }
}

/** Runs a feed for as long as the component that made it is shown, rendering on each change. */
export function useFeed<F extends Feed>(make: () => F): F {
  const [feed] = useState(make);
  const [, setVersion] = useState(0);
  // Started as the view commits rather than after it paints: until its first
  // answer the view has nothing to show, and the popover's window is not even
  // mapped, so the request should not queue behind the page's first layout and
  // font decoding.
  useLayoutEffect(() => {
    const unsubscribe = feed.subscribe(() => setVersion((version) => version + 1));
    const stop = feed.start();
    return () => {
      unsubscribe();
      stop();
    };
  }, [feed]);
  return feed;
}
