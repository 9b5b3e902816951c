import { useState } from 'preact/hooks';
import type { AgentStatus, Block, OpenBreak, TodayPlan } from '../../api/records.ts';
import { planApi } from '../../api/plan.ts';
import { Alert } from '../../components/parts.tsx';
import {
  countdownText,
  currentBlock,
  nextWorkBlock,
  pomodoroBreakOver,
  pomodoroPosition,
  sortByStart,
  timeOfDay,
} from '../../plan/arithmetic.ts';
import { clockTime, durationText, errorText, minutesText } from '../../presentation.ts';
import { phraseFor, restPhrases, workPhraseNumber, workPhrases } from './phrases.ts';

// The side column's panel: what runs now, or the open break.

interface NowProps {
  readonly plan: TodayPlan;
  readonly minute: number;
  readonly status: AgentStatus;
  /** The minute the running timer started, or null while it is paused. */
  readonly workSince: number | null;
  readonly onStartTimer: () => void;
  readonly onPauseTimer: () => void;
  readonly onBreak: (kind: 'meal' | 'personal') => void;
}

function CycleDots({ cycle, cycles }: { readonly cycle: number; readonly cycles: number }) {
  return (
    <div class="line" role="img" aria-label={`Cycle ${cycle} of ${cycles}`}>
      {Array.from({ length: cycles }, (_, index) => (
        <span key={index} class={`dot dot-${index + 1 < cycle ? 'done' : index + 1 === cycle ? 'now' : 'later'}`} />
      ))}
    </div>
  );
}

export function NowPanel({ plan, minute, status, workSince, onStartTimer, onPauseTimer, onBreak }: NowProps) {
  const block = currentBlock(sortByStart(plan.blocks), minute);
  const position = block === null ? null : pomodoroPosition(block, minute, workSince);
  return (
    <section class="panel" aria-label="Now">
      {block === null ? null : (
        <>
          <h2 class="plan-medium">{block.name}</h2>
          <p class="plan-meta">
            {timeOfDay(block.start)} to {timeOfDay(block.end)} · {minutesText(block.end - minute)} left
          </p>
          {block.pomodoro === null ? null : (
            <p class="callout">
              Pomodoro · {block.pomodoro.work_minutes}m work, {block.pomodoro.break_minutes}m break
            </p>
          )}
          {position === null ? null : (
            <>
              <p class="callout">
                Cycle {position.cycle} of {position.cycles} · break {position.onBreak ? 'until' : 'at'}{' '}
                {timeOfDay(position.switchesAt)}
              </p>
              <CycleDots cycle={position.cycle} cycles={position.cycles} />
            </>
          )}
          {block.kind === 'work' ? (
            <div class={status.running ? 'panel accent' : 'panel'}>
              <span class="plan-label">Worked in this block</span>
              <span class="plan-big tabular">{durationText(plan.loggedSeconds[block.id] ?? 0)}</span>
              {position !== null && !position.onBreak ? (
                <span class="callout">
                  Cycle {position.cycle} · {position.minutesToSwitch}m to the break
                </span>
              ) : null}
              <span class="callout">{phraseFor(workPhrases, workPhraseNumber(block, minute))}</span>
            </div>
          ) : null}
        </>
      )}
      <div class="line">
        {status.running ? (
          <button type="button" class="button button-primary" onClick={onPauseTimer}>
            Pause Timer
          </button>
        ) : (
          <button type="button" class="button button-primary" onClick={onStartTimer}>
            Start Timer
          </button>
        )}
        <button type="button" class="button" onClick={() => onBreak('meal')}>
          Meal Break
        </button>
        <button type="button" class="button" onClick={() => onBreak('personal')}>
          Personal Time
        </button>
      </div>
    </section>
  );
}

interface BreakProps {
  readonly plan: TodayPlan;
  readonly openBreak: OpenBreak;
  readonly minute: number;
  readonly now: number;
  readonly reload: () => void;
}

function BreakButtons({
  run,
  addMinutes,
  addLabel,
}: {
  run: (action: () => Promise<unknown>) => () => void;
  addMinutes: number;
  addLabel: string;
}) {
  return (
    <div class="line">
      <button type="button" class="button button-primary" onClick={run(planApi.backToWork)}>
        Back to Work
      </button>
      <button type="button" class="button" onClick={run(() => planApi.addBreakTime(addMinutes))}>
        {addLabel}
      </button>
    </div>
  );
}

function nextName(block: Block | null): string {
  return block?.name ?? 'work';
}

export function BreakPanel({ plan, openBreak, minute, now, reload }: BreakProps) {
  const [error, setError] = useState<string | null>(null);
  const sorted = sortByStart(plan.blocks);
  const current = currentBlock(sorted, minute);
  const next = current !== null && current.kind === 'work' ? current : nextWorkBlock(sorted, minute);
  const run = (action: () => Promise<unknown>) => (): void => {
    setError(null);
    action().then(reload, (thrown: unknown) => setError(errorText(thrown)));
  };
  const countdown = (
    <>
      <span class="plan-label">Break left</span>
      <span class="plan-big tabular" aria-live="off">
        {countdownText(openBreak.endsAtMs - now)}
      </span>
    </>
  );

  if (openBreak.kind === 'pomodoro') {
    const clockPosition = current === null ? null : pomodoroPosition(current, minute);
    const over = pomodoroBreakOver(openBreak, now);
    return (
      <section class="panel" aria-label="Pomodoro break">
        <h2 class="plan-medium">Pomodoro break</h2>
        <p class="callout">
          Then {nextName(next)} until {next === null ? clockTime(openBreak.endsAtMs) : timeOfDay(next.end)}
        </p>
        {!over && clockPosition !== null ? (
          <p class="callout">
            Cycle {clockPosition.cycle} of {clockPosition.cycles} · break until {clockTime(openBreak.endsAtMs)}
          </p>
        ) : null}
        {over ? <p role="status">Break over. Press Back to Work when you're ready.</p> : countdown}
        <p class="plan-meta">Work time and screenshots paused at {clockTime(openBreak.startedAtMs)}</p>
        <p class="callout">{phraseFor(restPhrases, clockPosition?.cycle ?? 1)}</p>
        <BreakButtons run={run} addMinutes={5} addLabel="Add 5m" />
        <Alert text={error} />
        <p class="callout">
          The timer and screenshots stay paused until you press Back to Work. The next screenshot waits a full interval.
        </p>
      </section>
    );
  }

  const title = openBreak.kind === 'meal' ? 'Meal break' : 'Personal time';
  return (
    <section class="panel" aria-label={title}>
      <h2 class="plan-medium">{title}</h2>
      <p class="callout">
        Back at {clockTime(openBreak.endsAtMs)} to {nextName(next)}
      </p>
      {countdown}
      <p class="plan-meta">Timer paused at {clockTime(openBreak.startedAtMs)} · not counted as work</p>
      <BreakButtons run={run} addMinutes={15} addLabel="Add 15 Minutes" />
      <Alert text={error} />
      <p class="callout">When the break ends, {nextName(next)} continues and the timer starts again.</p>
    </section>
  );
}
