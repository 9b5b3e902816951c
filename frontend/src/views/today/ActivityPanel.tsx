import { useEffect, useRef, useState } from 'preact/hooks';
import { onStatusChanged, subscription } from '../../api/events.ts';
import type { ActivityEvent } from '../../api/records.ts';
import { activityApi } from '../../api/screenshots.ts';
import { Icon } from '../../components/Icon.tsx';
import { clockTime } from '../../presentation.ts';
import { activityDays, activityText, stopCodes, type ActivityDay } from './activity.ts';

// The day's activity events, for any of the last seven days. They never
// leave this computer.

type FeedState =
  | { readonly kind: 'loading' }
  | { readonly kind: 'ready'; readonly events: readonly ActivityEvent[] }
  | { readonly kind: 'error' };

function useActivityFeed(day: ActivityDay) {
  const [state, setState] = useState<FeedState>({ kind: 'loading' });
  const requests = useRef(0);
  const load = (showLoading: boolean): void => {
    const request = ++requests.current;
    if (showLoading) {
      setState({ kind: 'loading' });
    }
    activityApi.forDay(day.key).then(
      (events) => request === requests.current && setState({ kind: 'ready', events }),
      () => request === requests.current && setState({ kind: 'error' }),
    );
  };
  useEffect(() => {
    load(true);
    if (!day.isToday) {
      return undefined;
    }
    const events = subscription(() => onStatusChanged(() => load(false)));
    return () => events.stop();
    // eslint-disable-next-line react-hooks/exhaustive-deps -- Reloads for a new day; load is remade each render and reads only refs and setters.
  }, [day.key, day.isToday]);
  return { state, retry: () => load(true) };
}

function ActivityList({ day }: { readonly day: ActivityDay }) {
  const { state, retry } = useActivityFeed(day);
  if (state.kind === 'loading') {
    return (
      <ul class="stack-tight bare" aria-busy="true" aria-label="Loading activity">
        {[0, 1, 2, 3].map((row) => (
          <li key={row} class="block-row">
            {'\u00a0'}
          </li>
        ))}
      </ul>
    );
  }
  if (state.kind === 'error') {
    return (
      <div class="retry">
        <p class="callout">Couldn't load this day's activity.</p>
        <button type="button" class="button" onClick={retry}>
          Try Again
        </button>
      </div>
    );
  }
  if (state.events.length === 0) {
    return day.isToday ? (
      <div class="stack-tight">
        <p>Nothing yet today.</p>
        <p class="callout">Starts, pauses and connection changes show up here.</p>
      </div>
    ) : (
      <p class="callout">Nothing recorded on {day.longLabel}.</p>
    );
  }
  return (
    <ul class="stack-tight bare">
      {state.events.map((event, index) => {
        const stop = stopCodes.has(event.code);
        return (
          <li key={`${event.atMs}-${index}`} class={stop ? 'line activity-stop' : 'line'}>
            <span class="plan-meta">{clockTime(event.atMs)}</span>
            {stop ? <Icon name="warning" size={14} /> : null}
            <span class="callout">{activityText(event)}</span>
          </li>
        );
      })}
    </ul>
  );
}

export function ActivityPanel() {
  const [chosen, setChosen] = useState<string | null>(null);
  const days = activityDays();
  const day = days.find((entry) => entry.key === chosen) ?? days[0];
  if (day === undefined) {
    return null;
  }
  return (
    <section class="panel" aria-labelledby="activity-heading">
      <div class="line">
        <h2 id="activity-heading" class="headline plan-spacer">
          Activity
        </h2>
        <label class="line">
          <span class="field-label">Day</span>
          <select class="text-input" value={day.key} onChange={(event) => setChosen(event.currentTarget.value)}>
            {days.map((entry) => (
              <option key={entry.key} value={entry.key}>
                {entry.label}
              </option>
            ))}
          </select>
        </label>
      </div>
      <ActivityList key={day.key} day={day} />
      <p class="plan-meta">Kept on this computer for 7 days. Your owner and admins never see it.</p>
    </section>
  );
}
