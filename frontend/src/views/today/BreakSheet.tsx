import { useEffect, useRef, useState } from 'preact/hooks';
import { planApi, type BreakKind } from '../../api/plan.ts';
import type { Block, BreakPreview } from '../../api/records.ts';
import { PlanDialog } from '../../components/PlanDialog.tsx';
import { Alert, Choice } from '../../components/parts.tsx';
import { blockMinutes, timeOfDay } from '../../plan/arithmetic.ts';
import { errorText, minutesText } from '../../presentation.ts';

// Starting a meal or personal break, with what it does to the rest of the
// plan, and working through a break block instead.

export const BREAK_LENGTHS = [15, 30, 45, 60] as const;
const DEFAULT_LENGTH = 30;
const OTHER_MIN = 1;
const OTHER_MAX = 240;
export const NOTE_MAX_LENGTH = 500;

const KINDS: readonly (readonly [BreakKind, string])[] = [
  ['meal', 'Meal'],
  ['personal', 'Personal'],
];

type LengthChoice = `${(typeof BREAK_LENGTHS)[number]}` | 'other';
const LENGTH_OPTIONS: readonly (readonly [LengthChoice, string])[] = [
  ['15', '15m'],
  ['30', '30m'],
  ['45', '45m'],
  ['60', '1h'],
  ['other', 'Other'],
];

/** The sentences under the choices, from the preview and the plan as it stands. */
export function breakConsequences(preview: BreakPreview, plan: readonly Block[]): string[] {
  const lines: string[] = [];
  const fixed = preview.endsAtFixed;
  if (fixed !== null) {
    lines.push(
      `${fixed.name} at ${timeOfDay(fixed.start)} is fixed, so this break ends at ${timeOfDay(preview.breakBlock.end)}.`,
    );
  }
  const resumes = preview.resumes;
  if (resumes !== null) {
    lines.push(
      `${resumes.name} pauses now and continues at ${timeOfDay(resumes.start)} until ${timeOfDay(resumes.end)}.`,
    );
  }
  for (const moved of preview.blocks) {
    const before = plan.find((block) => block.id === moved.id);
    if (before === undefined || before.start === moved.start) {
      continue;
    }
    const shorter = blockMinutes(before) - blockMinutes(moved);
    if (shorter > 0) {
      lines.push(`${moved.name} moves to ${timeOfDay(moved.start)} and gets ${minutesText(shorter)} shorter`);
    }
  }
  if (preview.trimmedByFixed && resumes !== null) {
    const next = plan
      .filter((block) => block.placement === 'fixed' && block.start >= resumes.end)
      .reduce<Block | null>((first, block) => (first === null || block.start < first.start ? block : first), null);
    if (next !== null) {
      lines.push(
        `${resumes.name} now ends at ${timeOfDay(resumes.end)} so it doesn't run into ${next.name} at ${timeOfDay(next.start)}.`,
      );
    }
  }
  lines.push(
    'Your owner and admins see that you are on a break while it happens, and one total of breaks for the day. Never what it is for.',
  );
  return lines;
}

interface SheetProps {
  readonly kind: BreakKind;
  /** The block the break interrupts, or null. */
  readonly current: Block | null;
  readonly plan: readonly Block[];
  readonly onStarted: () => void;
  readonly onClose: () => void;
}

export function BreakSheet({ kind: firstKind, current, plan, onStarted, onClose }: SheetProps) {
  const [kind, setKind] = useState<BreakKind>(firstKind);
  const [choice, setChoice] = useState<LengthChoice>(String(DEFAULT_LENGTH) as LengthChoice);
  const [length, setLength] = useState<number>(DEFAULT_LENGTH);
  const [preview, setPreview] = useState<BreakPreview | null>(null);
  const [starting, setStarting] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const question = useRef(0);

  const usable = Number.isInteger(length) && length >= OTHER_MIN;

  useEffect(() => {
    const asked = ++question.current;
    setPreview(null);
    if (!usable) {
      return undefined;
    }
    planApi.previewBreak(kind, length).then(
      (answer) => asked === question.current && setPreview(answer),
      () => asked === question.current && setPreview(null),
    );
    return undefined;
    // eslint-disable-next-line react-hooks/exhaustive-deps -- `usable` follows from kind and length.
  }, [kind, length]);
  // An answer after the sheet closed is dropped.
  useEffect(() => () => void ++question.current, []);

  const start = (): void => {
    setStarting(true);
    setError(null);
    planApi.startBreak(kind, length).then(
      () => {
        onClose();
        onStarted();
      },
      (thrown: unknown) => {
        setError(errorText(thrown));
        setStarting(false);
      },
    );
  };

  return (
    <PlanDialog
      title={`Take a break from ${current?.name ?? 'work'}`}
      onClose={onClose}
      footer={
        <>
          <span class="plan-spacer" />
          <button type="button" class="button" onClick={onClose}>
            Cancel
          </button>
          <button type="button" class="button button-primary" disabled={starting || !usable} onClick={start}>
            Start Break
          </button>
        </>
      }
    >
      <Choice label="Break" options={KINDS} value={kind} onChange={setKind} />
      <div class="field">
        <span class="field-label">For</span>
        <Choice
          label="For"
          options={LENGTH_OPTIONS}
          value={choice}
          onChange={(picked) => {
            setChoice(picked);
            if (picked !== 'other') {
              setLength(Number(picked));
            }
          }}
        />
      </div>
      {choice === 'other' ? (
        <div class="field">
          <label for="break-minutes">Minutes</label>
          <input
            id="break-minutes"
            class="text-input"
            type="number"
            inputMode="numeric"
            min={OTHER_MIN}
            max={OTHER_MAX}
            step={1}
            aria-describedby="break-minutes-hint"
            aria-invalid={!usable && !Number.isNaN(length)}
            value={Number.isNaN(length) ? '' : length}
            onInput={(event) =>
              setLength(event.currentTarget.value === '' ? Number.NaN : Number(event.currentTarget.value))
            }
          />
          <span id="break-minutes-hint" class="plan-meta">
            Whole minutes, like 20.
          </span>
        </div>
      ) : null}
      {preview === null ? null : (
        <ul class="stack-tight bare callout" aria-label="What changes">
          {breakConsequences(preview, plan).map((line) => (
            <li key={line}>{line}</li>
          ))}
        </ul>
      )}
      <Alert text={error} />
    </PlanDialog>
  );
}

interface WorkThroughProps {
  readonly block: Block;
  readonly minute: number;
  readonly note: string;
  readonly onWorkThrough: (note: string) => void;
  readonly onClose: () => void;
}

export function WorkThroughDialog({ block, minute, note: firstNote, onWorkThrough, onClose }: WorkThroughProps) {
  const [note, setNote] = useState(firstNote);
  return (
    <PlanDialog
      title={`${block.name} is not a work block`}
      onClose={onClose}
      footer={
        <>
          <span class="plan-spacer" />
          <button type="button" class="button" onClick={onClose}>
            Keep {block.name}
          </button>
          <button
            type="button"
            class="button button-primary"
            onClick={() => {
              onClose();
              onWorkThrough(note);
            }}
          >
            Work Through It
          </button>
        </>
      }
    >
      <p>Start the timer anyway? Until you stop it, this time counts as work and {block.name} gets shorter.</p>
      <p class="callout">
        {block.name} {timeOfDay(minute)} to {timeOfDay(block.end)} becomes work time.
      </p>
      <div class="field">
        <label for="work-through-note">Note: what you are working on</label>
        <textarea
          id="work-through-note"
          class="text-input"
          rows={3}
          maxLength={NOTE_MAX_LENGTH}
          value={note}
          onInput={(event) => setNote(event.currentTarget.value)}
        />
      </div>
    </PlanDialog>
  );
}
