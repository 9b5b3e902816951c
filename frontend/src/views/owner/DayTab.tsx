import { useState } from 'preact/hooks';
import { deskApi } from '../../api/desk.ts';
import type { MemberDay } from '../../api/deskRecords.ts';
import { clockTime, dayText, durationText } from '../../presentation.ts';
import { DeskSection, useDeskLoader } from './deskLoader.tsx';
import { ScreenshotSection } from './Screenshots.tsx';

// One member's day: the work blocks, the day's figures and the screenshots.

interface Props {
  readonly memberId: string;
  readonly name: string;
  readonly owner: boolean;
  readonly onBack: () => void;
}

function WorkList({ day, renderedAt }: { readonly day: MemberDay; readonly renderedAt: number }) {
  if (day.blocks.length === 0) {
    return <p class="callout">No work blocks on this day.</p>;
  }
  const started = day.blocks.filter((block) => Date.parse(block.starts_at) <= renderedAt);
  const later = day.blocks.filter((block) => Date.parse(block.starts_at) > renderedAt);
  return (
    <>
      <ol class="stack-tight bare">
        {started.map((block) => (
          <li key={block.id} class="line">
            <span class="plan-meta">
              {clockTime(Date.parse(block.starts_at))} to {clockTime(Date.parse(block.ends_at))}
            </span>
            <span>{block.name}</span>
            <span class="tag">Work</span>
          </li>
        ))}
      </ol>
      {later.length === 0 ? null : (
        <p class="callout">
          Planned work next:{' '}
          {later.map((block) => `${block.name} ${clockTime(Date.parse(block.starts_at))}`).join(', ')}
        </p>
      )}
    </>
  );
}

function Facts({ day }: { readonly day: MemberDay }) {
  const pomodoros = day.blocks.filter(
    (block) => block.pomodoro_work_minutes !== null && block.pomodoro_break_minutes !== null,
  );
  return (
    <div class="stack">
      <div class="stack-tight">
        <span class="plan-label">Worked today</span>
        <span class="plan-big tabular">{durationText(day.worked_seconds)}</span>
        {day.minimum_seconds !== null && day.week_minimum_seconds !== null ? (
          <span class="plan-meta">
            of {durationText(day.minimum_seconds)} minimum · week {durationText(day.week_seconds)} of{' '}
            {durationText(day.week_minimum_seconds)}
          </span>
        ) : null}
      </div>
      <div class="stack-tight">
        <span class="plan-label">Breaks</span>
        <span>{durationText(day.break_seconds)}</span>
      </div>
      {pomodoros.length === 0 ? null : (
        <div class="stack-tight">
          <span class="plan-label">Pomodoro</span>
          {pomodoros.map((block) => (
            <span key={block.id}>
              {block.name}, {block.pomodoro_work_minutes}m and {block.pomodoro_break_minutes}m
            </span>
          ))}
        </div>
      )}
      <div class="stack-tight">
        <span class="plan-label">Computers</span>
        {day.computers.map((computer) => (
          <span key={computer.id}>
            {computer.name} · {durationText(computer.worked_seconds)}
          </span>
        ))}
      </div>
    </div>
  );
}

export function DayTab({ memberId, name, owner, onBack }: Props) {
  const today = dayText(Date.now());
  const [day, setDay] = useState(today);
  const loader = useDeskLoader(() => deskApi.day(memberId, day), [memberId, day]);
  return (
    <section class="stack" aria-labelledby="day-heading">
      <div class="line">
        <div class="stack-tight plan-spacer">
          <button type="button" class="link-button" onClick={onBack}>
            Team <span aria-hidden="true">/</span>
          </button>
          <h1 id="day-heading" class="plan-title">
            {name}
          </h1>
        </div>
        <label class="field">
          <span class="field-label">Day</span>
          <input
            class="text-input"
            type="date"
            max={today}
            value={day}
            onChange={(event) => {
              const value = event.currentTarget.value;
              if (value !== '') {
                setDay(value);
              }
            }}
          />
        </label>
      </div>
      <DeskSection loader={loader}>
        {(memberDay) => (
          <div class="plan-grid">
            <div class="stack">
              <h2 class="headline">Work today</h2>
              <WorkList day={memberDay} renderedAt={Date.now()} />
              <p class="callout">Only work is listed. Breaks count as one total, with no names or times.</p>
              <ScreenshotSection
                owner={owner}
                memberId={memberId}
                day={day}
                isToday={day === today}
                counts={memberDay.screenshots}
              />
            </div>
            <Facts day={memberDay} />
          </div>
        )}
      </DeskSection>
    </section>
  );
}
