import { useEffect, useRef } from 'preact/hooks';
import { localDayOf, localDayStartMs } from '../../api/localDay.ts';
import { planApi } from '../../api/plan.ts';
import { currentBlock, pomodoroPosition, wallMinute } from '../../plan/arithmetic.ts';

// While the timer runs, the popover starts the break of a Pomodoro block when
// its work stretch has passed. Nothing else starts it, so the popover's page
// keeps running (hidden) for the whole run of the agent.

export const POMODORO_POLL_MS = 20_000;

/** The timer run for which a Pomodoro break was started: one per run. */
export interface PomodoroGuard {
  startedAtMs: number | null;
}

export async function pomodoroRound(
  startedAtMs: number,
  guard: PomodoroGuard,
  clock: () => number = Date.now,
): Promise<void> {
  try {
    const moment = clock();
    const local = localDayOf(moment);
    const plan = await planApi.today(moment);
    if (plan.openBreak !== null || guard.startedAtMs === startedAtMs) {
      return;
    }
    const dayStart = localDayStartMs(moment);
    const block = currentBlock(plan.blocks, local.minute);
    if (block === null) {
      return;
    }
    const position = pomodoroPosition(block, wallMinute(moment, dayStart), wallMinute(startedAtMs, dayStart));
    if (position?.onBreak === true) {
      // Set before the call, so an overlapping round of the same run does not start a second break.
      guard.startedAtMs = startedAtMs;
      await planApi.startPomodoroBreak(position.minutesToSwitch);
    }
  } catch {
    guard.startedAtMs = null;
  }
}

/** Polls while `startedAtMs` is set (the timer runs); a new run starts over. */
export function usePomodoroPoll(startedAtMs: number | null): void {
  const guard = useRef<PomodoroGuard>({ startedAtMs: null });
  useEffect(() => {
    if (startedAtMs === null) {
      return undefined;
    }
    void pomodoroRound(startedAtMs, guard.current);
    const timer = setInterval(() => void pomodoroRound(startedAtMs, guard.current), POMODORO_POLL_MS);
    return () => clearInterval(timer);
  }, [startedAtMs]);
}
