import { listenToEvent, type Unsubscribe } from '../bridge.ts';
import type { TodayChoice } from './agent.ts';

// The back end's events, each read the one way its listeners need it.

export type OwnerLockReason = 'idle' | 'slept' | 'closed';

export function onStatusChanged(handler: () => void): Promise<Unsubscribe> {
  return listenToEvent('status-changed', () => handler());
}

export function onEnrollmentLink(handler: (link: string) => void): Promise<Unsubscribe> {
  return listenToEvent('enrollment-link', (event) => {
    if (typeof event.payload === 'string') {
      handler(event.payload);
    }
  });
}

export function onTodayBreak(handler: (choice: Exclude<TodayChoice, null>) => void): Promise<Unsubscribe> {
  return listenToEvent('today-break', (event) => {
    if (event.payload === 'meal' || event.payload === 'personal') {
      handler(event.payload);
    }
  });
}

export function onTodayCloseRequested(handler: () => void): Promise<Unsubscribe> {
  return listenToEvent('today-close-requested', () => handler());
}

export function onOwnerLock(handler: (reason: OwnerLockReason) => void): Promise<Unsubscribe> {
  return listenToEvent('owner-lock', (event) => handler(event.payload as OwnerLockReason));
}

/**
 * Holds one subscription for as long as its owner lives: `stop` before the
 * shell has answered unsubscribes as soon as it does.
 */
export function subscription(subscribe: () => Promise<Unsubscribe>): { stop: () => void } {
  let stopped = false;
  let unsubscribe: Unsubscribe | null = null;
  subscribe().then(
    (resolved) => {
      if (stopped) {
        resolved().catch(() => undefined);
      } else {
        unsubscribe = resolved;
      }
    },
    () => undefined,
  );
  return {
    stop() {
      stopped = true;
      unsubscribe?.().catch(() => undefined);
      unsubscribe = null;
    },
  };
}
