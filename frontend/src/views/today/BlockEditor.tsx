import { useState } from 'preact/hooks';
import type { Block, BlockKind } from '../../api/records.ts';
import { PlanDialog } from '../../components/PlanDialog.tsx';
import { Alert, Choice, Switch, TextField } from '../../components/parts.tsx';
import { TimeField } from '../../components/TimeField.tsx';
import { blockMinutes } from '../../plan/arithmetic.ts';
import {
  checkBlock,
  NAME_MAX_LENGTH,
  pomodoroDigits,
  pomodoroFields,
  pomodoroSummary,
  readPomodoro,
  type PomodoroFields,
} from '../../plan/blockEdit.ts';

// The dialog that creates or changes one block. It stores nothing: a valid
// block, or the id of one to delete, goes to the caller.

const KINDS: readonly (readonly [BlockKind, string])[] = [
  ['work', 'Work'],
  ['meal', 'Meal'],
  ['personal', 'Personal'],
];

export interface EditedBlock {
  readonly block: Block;
  readonly isNew: boolean;
}

interface Props extends EditedBlock {
  /** The list the block is checked against; it may hold the block itself. */
  readonly others: readonly Block[];
  readonly onSave: (block: Block) => void;
  readonly onDelete: (id: string) => void;
  readonly onClose: () => void;
}

function SwitchLine({
  label,
  hint,
  checked,
  onChange,
}: {
  label: string;
  hint: string;
  checked: boolean;
  onChange: (on: boolean) => void;
}) {
  return (
    <div class="line">
      <div class="stack-tight plan-spacer">
        <span class="field-label">{label}</span>
        <span class="callout">{hint}</span>
      </div>
      <Switch label={label} checked={checked} onChange={onChange} />
    </div>
  );
}

export function BlockEditor({ block, isNew, others, onSave, onDelete, onClose }: Props) {
  const [draft, setDraft] = useState<Block>(block);
  const [error, setError] = useState<string | null>(null);
  const [pomodoroOn, setPomodoroOn] = useState(block.pomodoro !== null);
  const [fields, setFields] = useState<PomodoroFields>(() => pomodoroFields(block));
  const change = (patch: Partial<Block>): void => setDraft((current) => ({ ...current, ...patch }));

  const save = (): void => {
    let pomodoro: Block['pomodoro'] = null;
    if (draft.kind === 'work' && pomodoroOn) {
      const reading = readPomodoro(fields);
      if ('problem' in reading) {
        setError(reading.problem);
        return;
      }
      pomodoro = { work_minutes: reading.work, break_minutes: reading.rest };
    }
    const checked = { ...draft, name: draft.name.trim(), pomodoro };
    const problem = checkBlock(checked, others);
    if (problem !== null) {
      setError(problem);
      return;
    }
    onSave(checked);
    onClose();
  };

  return (
    <PlanDialog
      title={isNew ? 'New block' : `Edit ${block.name}`}
      onClose={onClose}
      footer={
        <>
          {isNew ? null : (
            <button
              type="button"
              class="button button-danger"
              onClick={() => {
                onDelete(block.id);
                onClose();
              }}
            >
              Delete Block
            </button>
          )}
          <span class="plan-spacer" />
          <button type="button" class="button" onClick={onClose}>
            Cancel
          </button>
          <button type="button" class="button button-primary" onClick={save}>
            Save
          </button>
        </>
      }
    >
      <TextField
        id="block-name"
        label="Name"
        value={draft.name}
        maxLength={NAME_MAX_LENGTH}
        onInput={(name) => change({ name })}
      />
      <div class="field">
        <span class="field-label">Kind</span>
        <Choice label="Kind" options={KINDS} value={draft.kind} onChange={(kind) => change({ kind })} />
      </div>
      <div class="split">
        <TimeField label="Starts" value={draft.start} onChange={(start) => change({ start })} />
        <TimeField label="Ends" value={draft.end} min={draft.start} onChange={(end) => change({ end })} />
      </div>
      <SwitchLine
        label="Flexible"
        hint="Breaks and late starts can move it"
        checked={draft.placement === 'flexible'}
        onChange={(on) => change({ placement: on ? 'flexible' : 'fixed' })}
      />
      {draft.kind === 'work' ? (
        <>
          <SwitchLine
            label="Pomodoro"
            hint="Work time and screenshots pause in each break"
            checked={pomodoroOn}
            onChange={setPomodoroOn}
          />
          {pomodoroOn ? (
            <>
              <div class="split">
                <TextField
                  id="pomodoro-work"
                  label="Work"
                  inputMode="numeric"
                  keep={pomodoroDigits}
                  value={fields.work}
                  onInput={(work) => setFields((current) => ({ ...current, work }))}
                />
                <TextField
                  id="pomodoro-break"
                  label="Break"
                  inputMode="numeric"
                  keep={pomodoroDigits}
                  value={fields.rest}
                  onInput={(rest) => setFields((current) => ({ ...current, rest }))}
                />
              </div>
              <p class="callout">{pomodoroSummary(fields, blockMinutes(draft))}</p>
            </>
          ) : null}
        </>
      ) : (
        <p class="callout">
          Meal and personal blocks stay on this computer. Your owner and admins see that you are on a break while it
          happens, and one total of breaks for the day.
        </p>
      )}
      <Alert text={error} />
    </PlanDialog>
  );
}
