import { useEffect, useState } from 'preact/hooks';
import { agentApi } from '../../api/agent.ts';
import type { TotalsResult } from '../../api/feeds.ts';
import { localDayOf, localDayStartMs } from '../../api/localDay.ts';
import { planApi, type BreakKind } from '../../api/plan.ts';
import type { AgentStatus, Block, TodayPlan } from '../../api/records.ts';
import { Alert } from '../../components/parts.tsx';
import {
  currentBlock,
  dayMinimumMinutes,
  sortByStart,
  weekMinimumMinutes,
  workSinceMinutes,
} from '../../plan/arithmetic.ts';
import { newBlock, withBlock } from '../../plan/blockEdit.ts';
import { durationText, errorText, longDate, minutesText } from '../../presentation.ts';
import { AutoStopNotice } from '../popover/Notices.tsx';
import { ActivityPanel } from './ActivityPanel.tsx';
import { BlockEditor, type EditedBlock } from './BlockEditor.tsx';
import { BlockRow } from './BlockRow.tsx';
import { BreakSheet, WorkThroughDialog } from './BreakSheet.tsx';
import { BreakPanel, NowPanel } from './NowPanel.tsx';

// The day's plan with its editing, the Now or break panel, and the totals.

interface Props {
  readonly plan: TodayPlan;
  /** The minute of the day at which the plan was fetched. */
  readonly minute: number;
  readonly status: AgentStatus;
  readonly totals: TotalsResult;
  readonly liveSeconds: number;
  readonly now: number;
  readonly reload: () => void;
  readonly breakChoice: BreakKind | null;
  readonly clearBreakChoice: () => void;
}

function TotalsPanel({ plan, totals, liveSeconds, now }: Pick<Props, 'plan' | 'totals' | 'liveSeconds' | 'now'>) {
  const dayMinimum = dayMinimumMinutes(plan.minimum, localDayOf(now).weekday);
  const weekMinimum = weekMinimumMinutes(plan.minimum);
  return (
    <section class="panel" aria-label="Totals">
      <span class="plan-label">Today</span>
      <span class="plan-big tabular">{durationText(liveSeconds)}</span>
      {dayMinimum === null || dayMinimum === 0 ? null : (
        <span class="plan-meta">of {minutesText(dayMinimum)} minimum</span>
      )}
      <span class="plan-meta">Breaks {durationText(plan.breakSecondsToday)}</span>
      {totals.kind === 'ready' && totals.totals.period === 'week' ? (
        <>
          <span class="plan-label">This week</span>
          <span class="plan-medium tabular">{durationText(totals.totals.seconds)}</span>
          {weekMinimum === null ? null : <span class="plan-meta">of {minutesText(weekMinimum)} minimum</span>}
        </>
      ) : null}
    </section>
  );
}

export function TodayTab({
  plan,
  minute,
  status,
  totals,
  liveSeconds,
  now,
  reload,
  breakChoice,
  clearBreakChoice,
}: Props) {
  const [editing, setEditing] = useState<EditedBlock | null>(null);
  const [sheet, setSheet] = useState<BreakKind | null>(null);
  const [workThrough, setWorkThrough] = useState<Block | null>(null);
  const [error, setError] = useState<string | null>(null);
  const sorted = sortByStart(plan.blocks);
  const current = currentBlock(sorted, minute);

  // A break chosen in the popover opens its sheet once, unless one is already open.
  useEffect(() => {
    if (breakChoice !== null) {
      if (plan.openBreak === null) {
        setSheet(breakChoice);
      }
      clearBreakChoice();
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps -- Acts once per break chosen; whether one is open is read as of then.
  }, [breakChoice]);

  const run = (action: () => Promise<unknown>): void => {
    action().then(
      () => {
        setError(null);
        reload();
      },
      (thrown: unknown) => setError(errorText(thrown)),
    );
  };

  const savePlan = (blocks: readonly Block[]): void => run(() => planApi.saveDayPlan(blocks));

  const startTimer = (): void => {
    if (current !== null && current.kind !== 'work') {
      setWorkThrough(current);
    } else {
      run(agentApi.startTimer);
    }
  };

  // The break block is cut only once the timer runs: a start that fails
  // (not enrolled, a store problem) leaves the plan as it was. The note goes
  // first, since it can change only while the timer is paused.
  const workThroughWith = (note: string): void => {
    const trimmed = note.trim();
    run(async () => {
      if (trimmed !== '') {
        await agentApi.setNoteDraft(trimmed);
      }
      await agentApi.startTimer();
      await planApi.workThrough();
    });
  };

  return (
    <div class="plan-grid">
      <section class="stack" aria-label="Plan">
        <div class="line">
          <h1 class="plan-title plan-spacer">{longDate(now)}</h1>
          <button type="button" class="button" onClick={() => setEditing({ block: newBlock(sorted), isNew: true })}>
            Add Block
          </button>
        </div>
        {sorted.length === 0 ? (
          <div class="panel">
            <h2 class="headline">No blocks today</h2>
            <p class="callout">Add a block, or set up a routine so your days start planned.</p>
          </div>
        ) : (
          <ul class="stack bare">
            {sorted.map((block) => (
              <BlockRow
                key={block.id}
                block={block}
                minute={minute}
                running={status.running}
                loggedSeconds={plan.loggedSeconds[block.id]}
                onEdit={(picked) => setEditing({ block: picked, isNew: false })}
              />
            ))}
          </ul>
        )}
        <Alert text={error} />
      </section>
      <div class="stack">
        {status.autoStop === null ? null : <AutoStopNotice stop={status.autoStop} place="today" refresh={reload} />}
        {plan.openBreak === null ? (
          <NowPanel
            plan={plan}
            minute={minute}
            status={status}
            workSince={workSinceMinutes(status, localDayStartMs(now))}
            onStartTimer={startTimer}
            onPauseTimer={() => run(agentApi.pauseTimer)}
            onBreak={setSheet}
          />
        ) : (
          <BreakPanel plan={plan} openBreak={plan.openBreak} minute={minute} now={now} reload={reload} />
        )}
        <TotalsPanel plan={plan} totals={totals} liveSeconds={liveSeconds} now={now} />
        <ActivityPanel />
      </div>
      {editing === null ? null : (
        <BlockEditor
          block={editing.block}
          isNew={editing.isNew}
          others={sorted}
          onSave={(block) => savePlan(withBlock(sorted, block))}
          onDelete={(id) => savePlan(sorted.filter((block) => block.id !== id))}
          onClose={() => setEditing(null)}
        />
      )}
      {sheet === null ? null : (
        <BreakSheet kind={sheet} current={current} plan={sorted} onStarted={reload} onClose={() => setSheet(null)} />
      )}
      {workThrough === null ? null : (
        <WorkThroughDialog
          block={workThrough}
          minute={minute}
          note={status.note ?? ''}
          onWorkThrough={workThroughWith}
          onClose={() => setWorkThrough(null)}
        />
      )}
    </div>
  );
}
