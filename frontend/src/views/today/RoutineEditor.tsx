import { useEffect, useState } from 'preact/hooks';
import { planApi } from '../../api/plan.ts';
import type { Block, Routine, WorkMinimum } from '../../api/records.ts';
import { Alert, TextField } from '../../components/parts.tsx';
import {
  breakMinutesOf,
  dayAbbreviations,
  daysText,
  hasDay,
  sortByStart,
  toggleDay,
  workMinutesOf,
} from '../../plan/arithmetic.ts';
import { NAME_MAX_LENGTH, newBlock, withBlock } from '../../plan/blockEdit.ts';
import { errorText, minutesText } from '../../presentation.ts';
import { BlockEditor, type EditedBlock } from './BlockEditor.tsx';
import { BlockRow } from './BlockRow.tsx';
import { MOST_BLOCKS, sameRoutine } from './routineTexts.ts';
import type { ReportUnsaved } from './unsavedGuard.tsx';

// One routine's working copy. Nothing is stored until Save Routine.

/**
 * The weekdays another routine already has, by that routine, in list order.
 * A day fills from the first listed routine that has it, and a routine file
 * may give a day to one routine only, so such a day is not this routine's to
 * take; where two stored routines already share one, it stays with the first.
 */
export function daysHeldElsewhere(id: string, routines: readonly Routine[]): { routine: Routine; days: number }[] {
  const firsts = dayAbbreviations.map((_, weekday) => routines.find((entry) => hasDay(entry.days, weekday)));
  return routines.flatMap((entry) => {
    const days = firsts.reduce(
      (bits, first, weekday) => (first === entry && entry.id !== id ? bits | (1 << weekday) : bits),
      0,
    );
    return days === 0 ? [] : [{ routine: entry, days }];
  });
}

interface Props {
  readonly routine: Routine;
  /** Every stored routine, in the order they fill days. */
  readonly routines: readonly Routine[];
  /** Whether the routine is in the stored list (Use Today needs it there). */
  readonly stored: boolean;
  readonly minimum: WorkMinimum | null;
  readonly reportUnsaved: ReportUnsaved;
  readonly onUsedToday: () => void;
  /** After a save or a delete: the selection is cleared and the list reloads. */
  readonly onDone: () => void;
}

export function RoutineEditor({ routine, routines, stored, minimum, reportUnsaved, onUsedToday, onDone }: Props) {
  const [draft, setDraft] = useState<Routine>(routine);
  const [editing, setEditing] = useState<EditedBlock | null>(null);
  const [error, setError] = useState<string | null>(null);
  const changed = !sameRoutine(routine, draft);
  const trimmed = draft.name.trim();
  const elsewhere = daysHeldElsewhere(routine.id, routines);
  const heldDays = elsewhere.reduce((days, entry) => days | entry.days, 0);

  const run = (action: () => Promise<unknown>, then: () => void): Promise<boolean> => {
    setError(null);
    return action().then(
      () => {
        then();
        return true;
      },
      (thrown: unknown) => {
        setError(errorText(thrown));
        return false;
      },
    );
  };
  const canSave = trimmed !== '';
  const save = (): Promise<boolean> =>
    canSave
      ? run(() => planApi.saveRoutine({ ...draft, name: trimmed, days: draft.days & ~heldDays }), onDone)
      : Promise.resolve(false);

  useEffect(() => {
    reportUnsaved(changed ? { name: trimmed === '' ? routine.name : trimmed, canSave, save } : null);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- save and canSave follow from the draft and the held days; the parent's callback may change each render.
  }, [changed, draft.name, routine.name, draft, heldDays]);
  // eslint-disable-next-line react-hooks/exhaustive-deps -- Reports once on close.
  useEffect(() => () => reportUnsaved(null), []);

  const blocks = sortByStart(draft.blocks);
  const setBlocks = (next: Block[]): void => setDraft((current) => ({ ...current, blocks: next }));
  const totals = `${minutesText(workMinutesOf(blocks))} of work · ${minutesText(breakMinutesOf(blocks))} of breaks`;
  const useTodayEnabled = stored && !changed;
  const blocksFull = draft.blocks.length >= MOST_BLOCKS;

  return (
    <section class="stack" aria-label={draft.name}>
      <TextField
        id="routine-name"
        label="Name"
        value={draft.name}
        maxLength={NAME_MAX_LENGTH}
        onInput={(name) => setDraft((current) => ({ ...current, name }))}
      />
      <div class="line" role="group" aria-label="Days">
        {dayAbbreviations.map((day, weekday) => {
          const held = hasDay(heldDays, weekday);
          return (
            <button
              key={day}
              type="button"
              class="plan-tab"
              aria-pressed={!held && hasDay(draft.days, weekday)}
              disabled={held}
              aria-describedby={held ? 'routine-days-held' : undefined}
              onClick={() => setDraft((current) => ({ ...current, days: toggleDay(current.days, weekday) }))}
            >
              {day}
            </button>
          );
        })}
      </div>
      {elsewhere.length === 0 ? null : (
        <p id="routine-days-held" class="plan-meta">
          {elsewhere.map((entry) => `Already in ${entry.routine.name}: ${daysText(entry.days) ?? ''}.`).join(' ')}
        </p>
      )}
      <p class="plan-meta">
        {minimum?.mode === 'day' ? `${totals} · minimum ${minutesText(minimum.minutes)} a day` : totals}
      </p>
      <ul class="stack bare">
        {blocks.map((block) => (
          <BlockRow
            key={block.id}
            block={block}
            minute={-1}
            running={false}
            onEdit={(picked) => setEditing({ block: picked, isNew: false })}
          />
        ))}
      </ul>
      <div class="line">
        <button
          type="button"
          class="button"
          disabled={blocksFull}
          aria-describedby={blocksFull ? 'routine-blocks-full-hint' : undefined}
          onClick={() => setEditing({ block: newBlock(blocks), isNew: true })}
        >
          Add Block
        </button>
        <button
          type="button"
          class="button"
          disabled={!useTodayEnabled}
          aria-describedby={useTodayEnabled ? undefined : 'use-today-hint'}
          onClick={() => void run(() => planApi.applyRoutineToday(routine), onUsedToday)}
        >
          Use Today
        </button>
        <span class="plan-spacer" />
        <button
          type="button"
          class="button button-danger"
          onClick={() => void run(() => planApi.deleteRoutine(draft.id), onDone)}
        >
          Delete Routine
        </button>
        <button type="button" class="button button-primary" disabled={!canSave} onClick={() => void save()}>
          Save Routine
        </button>
      </div>
      {blocksFull ? (
        <p id="routine-blocks-full-hint" class="callout">
          A routine can have at most {MOST_BLOCKS} blocks. Delete one to add another.
        </p>
      ) : null}
      {useTodayEnabled ? null : (
        <p id="use-today-hint" class="callout">
          Save the routine to use it today.
        </p>
      )}
      <Alert text={error} />
      {editing === null ? null : (
        <BlockEditor
          block={editing.block}
          isNew={editing.isNew}
          others={blocks}
          onSave={(block) => setBlocks(withBlock(blocks, block))}
          onDelete={(id) => setBlocks(blocks.filter((block) => block.id !== id))}
          onClose={() => setEditing(null)}
        />
      )}
    </section>
  );
}
