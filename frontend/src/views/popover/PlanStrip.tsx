import type { ComponentChildren } from 'preact';
import { useState } from 'preact/hooks';
import { agentApi } from '../../api/agent.ts';
import { TodayPlanFeed, useFeed } from '../../api/feeds.ts';
import { localDayOf } from '../../api/localDay.ts';
import { planApi } from '../../api/plan.ts';
import type { OpenBreak, TodayPlan, TotalsPeriod } from '../../api/records.ts';
import { Alert } from '../../components/parts.tsx';
import {
  currentBlock,
  dayMinimumMinutes,
  nextBlock,
  nextWorkBlock,
  timeOfDay,
  weekMinimumMinutes,
} from '../../plan/arithmetic.ts';
import { clockTime, durationText, errorText, minutesText } from '../../presentation.ts';

// The plan of the moment: the current block or the open break, the work
// minimum, the break buttons and what comes next. It holds the start button.

const BREAK_TITLES: Readonly<Record<OpenBreak['kind'], string>> = {
  meal: 'Meal break',
  personal: 'Personal time',
  pomodoro: 'Pomodoro break',
};

interface Props {
  readonly now: number;
  readonly revoked: boolean;
  readonly todaySeconds: number;
  readonly shownTotal: number;
  /** Null while the totals are unavailable. */
  readonly period: TotalsPeriod | null;
  readonly refresh: () => void;
  /** The start or pause button, which an open break replaces with Back to Work. */
  readonly startButton: ComponentChildren;
}

export function PlanStrip(props: Props) {
  const feed = useFeed(() => new TodayPlanFeed());
  const [backError, setBackError] = useState<string | null>(null);
  const error = backError ?? feed.error;

  if (feed.plan === null) {
    return (
      <section class="plan-strip">
        {props.startButton}
        <Alert text={error} />
      </section>
    );
  }

  const backToWork = (): void => {
    setBackError(null);
    planApi.backToWork().then(props.refresh, (thrown: unknown) => setBackError(errorText(thrown)));
  };
  return (
    <section class="plan-strip">
      <PlanLines plan={feed.plan} {...props} onBackToWork={backToWork} />
      <Alert text={error} />
    </section>
  );
}

function PlanLines({
  plan,
  now,
  revoked,
  todaySeconds,
  shownTotal,
  period,
  startButton,
  onBackToWork,
}: Props & { readonly plan: TodayPlan; readonly onBackToWork: () => void }) {
  const { minute, weekday } = localDayOf(now);
  const open = plan.openBreak;
  const current = currentBlock(plan.blocks, minute);
  const next = nextBlock(plan.blocks, minute);
  const dayMinimum = dayMinimumMinutes(plan.minimum, weekday);
  const weekMinimum = weekMinimumMinutes(plan.minimum);

  let head: ComponentChildren;
  if (open !== null) {
    const then = current?.kind === 'work' ? current : nextWorkBlock(plan.blocks, minute);
    head = (
      <>
        <p class="plan-big tabular" aria-label="Break left">
          {minutesText(Math.max(0, Math.ceil((open.endsAtMs - now) / 60_000)))}
        </p>
        <p class="headline">
          {BREAK_TITLES[open.kind]} · back at {clockTime(open.endsAtMs)}
        </p>
        <p class="callout">Timer paused · then {then?.name ?? 'work'}</p>
        <button type="button" class="button button-primary button-large" onClick={onBackToWork}>
          Back to Work
        </button>
      </>
    );
  } else {
    head = (
      <>
        {current === null ? null : (
          <p class="headline current-block">
            {current.name} · until {timeOfDay(current.end, now)}
          </p>
        )}
        {startButton}
      </>
    );
  }

  return (
    <>
      {head}
      {dayMinimum !== null && dayMinimum > 0 && weekMinimum !== null && period === 'week' ? (
        <p class="callout tabular">
          Today {durationText(todaySeconds)} of {minutesText(dayMinimum)} · Week {durationText(shownTotal)} of{' '}
          {minutesText(weekMinimum)}
        </p>
      ) : null}
      {open === null && !revoked ? (
        <div class="button-pair">
          <button type="button" class="button" onClick={() => void agentApi.openToday('meal').catch(() => undefined)}>
            Meal Break
          </button>
          <button
            type="button"
            class="button"
            onClick={() => void agentApi.openToday('personal').catch(() => undefined)}
          >
            Personal Time
          </button>
        </div>
      ) : null}
      {next === null ? null : (
        <div class="row">
          <span class="row-label">Next</span>
          <span class="row-value">
            {next.name} at {timeOfDay(next.start, now)}
          </span>
        </div>
      )}
    </>
  );
}
