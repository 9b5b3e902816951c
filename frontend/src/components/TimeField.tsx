import { useEffect, useId, useMemo, useRef, useState } from 'preact/hooks';
import {
  acceptTypedTime,
  isListKey,
  listPlacement,
  matchTimeOptions,
  moveActiveOption,
  startingOption,
  timeOptions,
  timeProblemText,
  timeText,
  type TimeOption,
  type TimeProblem,
} from '../plan/timeField.ts';

// A time of the day, picked from a list in 5-minute steps or typed.

interface Props {
  readonly label: string;
  readonly value: number;
  /** Times must come after this minute; the list shows the span since it. */
  readonly min?: number;
  readonly onChange: (minute: number) => void;
}

const OPTION_HEIGHT = 36;
const VISIBLE_OPTIONS = 5;
const EDGE = 8;

interface Placement {
  readonly side: 'below' | 'above';
  readonly room: number;
}

export function TimeField({ label, value, min, onChange }: Props) {
  const id = useId();
  const listId = `${id}-list`;
  const inputRef = useRef<HTMLInputElement>(null);
  const listRef = useRef<HTMLUListElement>(null);
  const [text, setText] = useState(() => timeText(value));
  const [typed, setTypedState] = useState(false);
  // Read by the effect below, which runs after the paint: its own render's
  // `typed` can be stale by then, and it would overwrite what was typed since.
  const typedNow = useRef(false);
  const setTyped = (next: boolean): void => {
    typedNow.current = next;
    setTypedState(next);
  };
  const [open, setOpen] = useState(false);
  const [active, setActive] = useState<number | null>(null);
  const [problem, setProblem] = useState<TimeProblem | null>(null);
  const [placement, setPlacement] = useState<Placement>({ side: 'below', room: OPTION_HEIGHT * VISIBLE_OPTIONS });

  const options = useMemo(() => timeOptions(min), [min]);
  const shown: TimeOption[] = typed ? matchTimeOptions(options, text) : options;

  // A value changed from outside (another field, a reset) shows as it is.
  useEffect(() => {
    if (!typedNow.current) {
      setText(timeText(value));
    }
  }, [value]);

  useEffect(() => {
    if (open && active !== null) {
      listRef.current?.children[active]?.scrollIntoView({ block: 'nearest' });
    }
  }, [open, active]);

  const place = (): void => {
    const field = inputRef.current;
    if (field === null) {
      return;
    }
    const box = field.getBoundingClientRect();
    const frame = field.closest('dialog')?.getBoundingClientRect() ?? { top: 0, bottom: window.innerHeight };
    const below = frame.bottom - box.bottom - EDGE;
    const above = box.top - frame.top - EDGE;
    const height = Math.min(VISIBLE_OPTIONS, Math.max(1, shown.length)) * OPTION_HEIGHT;
    const side = listPlacement(below, above, height);
    setPlacement({
      side,
      room: Math.max(OPTION_HEIGHT, Math.min(OPTION_HEIGHT * VISIBLE_OPTIONS, side === 'below' ? below : above)),
    });
  };

  const openAtValue = (): void => {
    place();
    setOpen(true);
    setActive(startingOption(options, value));
  };

  const take = (minute: number): void => {
    setOpen(false);
    setActive(null);
    setTyped(false);
    setProblem(null);
    setText(timeText(minute));
    if (minute !== value) {
      onChange(minute);
    }
  };

  const refuse = (found: TimeProblem): void => {
    setProblem(found);
    setText(timeText(value));
    setTyped(false);
    setOpen(false);
    setActive(null);
  };

  const commit = (): void => {
    // The field's own text: a key pressed right after typing can come before
    // the render that would have put the typed text in the state.
    const live = inputRef.current?.value ?? text;
    const unrendered = live !== text;
    const chosen = active === null || unrendered ? undefined : shown[active];
    if (chosen !== undefined) {
      take(chosen.minute);
      return;
    }
    if (!typed && !unrendered) {
      setOpen(false);
      setActive(null);
      return;
    }
    const result = acceptTypedTime(live, min, unrendered ? matchTimeOptions(options, live) : shown);
    if ('minute' in result) {
      take(result.minute);
    } else {
      refuse(result.problem);
    }
  };

  const onKeyDown = (event: KeyboardEvent): void => {
    const key = event.key;
    if (key === 'Enter') {
      event.preventDefault();
      commit();
      return;
    }
    if (key === 'Tab') {
      if (open || typed) {
        commit();
      }
      return;
    }
    if (key === 'Escape') {
      if (open) {
        event.preventDefault();
        event.stopPropagation();
        setText(timeText(value));
        setTyped(false);
        setOpen(false);
        setActive(null);
      }
      return;
    }
    if (!isListKey(key)) {
      return;
    }
    if (!open) {
      if (key === 'Home' || key === 'End') {
        return;
      }
      event.preventDefault();
      place();
      setOpen(true);
      setActive(startingOption(shown, value));
      return;
    }
    event.preventDefault();
    setActive(moveActiveOption(active, key, shown.length));
  };

  const problemId = `${id}-problem`;
  return (
    <div class="field time-field">
      <label for={id}>{label}</label>
      <input
        ref={inputRef}
        id={id}
        class="text-input"
        role="combobox"
        aria-expanded={open}
        aria-controls={listId}
        aria-autocomplete="list"
        aria-activedescendant={open && active !== null ? `${listId}-${active}` : undefined}
        aria-describedby={problem === null ? undefined : problemId}
        autoComplete="off"
        spellcheck={false}
        value={text}
        onFocus={(event) => event.currentTarget.select()}
        onClick={() => {
          if (!typed) {
            openAtValue();
          }
        }}
        onInput={(event) => {
          setText(event.currentTarget.value);
          setTyped(true);
          setProblem(null);
          if (!open) {
            place();
          }
          setOpen(true);
          setActive(null);
        }}
        onKeyDown={onKeyDown}
        onBlur={() => {
          if (open || typed) {
            commit();
          }
        }}
      />
      {open ? (
        <ul
          ref={listRef}
          id={listId}
          role="listbox"
          aria-label={label}
          class="time-list bare"
          style={
            placement.side === 'below'
              ? { top: '100%', maxHeight: `${placement.room}px` }
              : { bottom: '100%', maxHeight: `${placement.room}px` }
          }
        >
          {shown.map((option, index) => (
            <li
              key={option.minute}
              id={`${listId}-${index}`}
              role="option"
              aria-selected={index === active}
              // Taken before the field's blur would commit the typed text instead.
              onMouseDown={(event) => {
                event.preventDefault();
                take(option.minute);
              }}
            >
              {option.text}
            </li>
          ))}
        </ul>
      ) : null}
      {problem === null ? null : (
        <p id={problemId} class="error-text" role="alert">
          {timeProblemText(problem, value, min)}
        </p>
      )}
    </div>
  );
}
