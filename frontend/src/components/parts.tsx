import type { ComponentChildren } from 'preact';
import { useEffect, useRef } from 'preact/hooks';
import { Icon, type IconName } from './Icon.tsx';

// Small pieces the views compose their screens from.

export type Tone = 'plain' | 'warning' | 'danger';

/** A failure's message, announced as it appears. Nothing is rendered for none. */
export function Alert({ text }: { readonly text: string | null | undefined }) {
  return text === null || text === undefined ? null : (
    <p class="error-text" role="alert">
      {text}
    </p>
  );
}

interface NoticeProps {
  readonly title: ComponentChildren;
  readonly tone?: Exclude<Tone, 'plain'>;
  /** A status notice is announced politely; the others are plain regions. */
  readonly live?: boolean;
  readonly small?: boolean;
  readonly icon?: IconName;
  readonly onDismiss?: () => void;
  readonly children?: ComponentChildren;
}

/** A framed block with a warning sign, a title and a body. */
export function Notice({
  title,
  tone = 'warning',
  live = false,
  small = false,
  icon = 'warning',
  onDismiss,
  children,
}: NoticeProps) {
  return (
    <section class={`notice notice-${tone}`} role={live ? 'status' : undefined}>
      <span class="notice-sign">
        <Icon name={icon} />
      </span>
      <div class="notice-body">
        <h2 class={small ? 'notice-title notice-title-small' : 'notice-title'}>{title}</h2>
        {children}
      </div>
      {onDismiss === undefined ? null : (
        <button type="button" class="icon-button" aria-label="Dismiss" onClick={onDismiss}>
          <Icon name="close" size={16} />
        </button>
      )}
    </section>
  );
}

/** One label and value line of the popover's rows. */
export function Row({
  label,
  tone = 'plain',
  children,
}: {
  readonly label: string;
  readonly tone?: Tone;
  readonly children: ComponentChildren;
}) {
  return (
    <div class="row">
      <span class="row-label">{label}</span>
      <span class={`row-value tone-${tone}`}>{children}</span>
    </div>
  );
}

interface SwitchProps {
  readonly label: string;
  readonly checked: boolean;
  readonly disabled?: boolean;
  readonly onChange: (checked: boolean) => void;
}

export function Switch({ label, checked, disabled = false, onChange }: SwitchProps) {
  return (
    <button
      type="button"
      role="switch"
      class="switch"
      aria-checked={checked}
      aria-label={label}
      disabled={disabled}
      onClick={() => onChange(!checked)}
    >
      <span class="switch-knob" />
    </button>
  );
}

interface ChoiceProps<T extends string> {
  readonly label: string;
  readonly options: readonly (readonly [value: T, text: string])[];
  readonly value: T;
  readonly onChange: (value: T) => void;
}

/** A row of exclusive options, such as Week and Month. */
export function Choice<T extends string>({ label, options, value, onChange }: ChoiceProps<T>) {
  return (
    <div class="choice" role="radiogroup" aria-label={label}>
      {options.map(([option, text]) => (
        <button
          key={option}
          type="button"
          role="radio"
          class="choice-option"
          aria-checked={option === value}
          onClick={() => option !== value && onChange(option)}
        >
          {text}
        </button>
      ))}
    </div>
  );
}

interface SheetDialogProps {
  readonly title: string;
  readonly children: ComponentChildren;
  readonly footer: ComponentChildren;
}

/**
 * A modal sheet of the popover. It stands in the popover's own column, not in
 * a layer above it, because the back end fits the window to that column.
 * Whatever carries `data-autofocus` (the safe choice) has the focus when it opens.
 */
export function SheetDialog({ title, children, footer }: SheetDialogProps) {
  const ref = useRef<HTMLElement>(null);
  useEffect(() => {
    ref.current?.querySelector<HTMLElement>('[data-autofocus]')?.focus();
  }, []);
  return (
    <section class="sheet" role="dialog" aria-modal="true" aria-label={title} ref={ref}>
      <h1 class="sheet-title">{title}</h1>
      {children}
      <div class="footer">{footer}</div>
    </section>
  );
}

interface FieldProps {
  readonly id: string;
  readonly label: string;
  readonly value: string;
  readonly onInput: (value: string) => void;
  readonly type?: 'text' | 'url' | 'email' | 'password';
  readonly placeholder?: string;
  readonly autoComplete?: string;
  readonly maxLength?: number;
  readonly inputMode?: 'numeric';
  /** What the field keeps of an input, applied in place as it is typed. */
  readonly keep?: (typed: string) => string;
}

/** A labelled one-line text input. Addresses and emails are never spell-checked. */
export function TextField({
  id,
  label,
  value,
  onInput,
  type = 'text',
  placeholder,
  autoComplete,
  maxLength,
  inputMode,
  keep,
}: FieldProps) {
  const plain = type === 'text';
  return (
    <div class="field">
      <label for={id}>{label}</label>
      <input
        id={id}
        class="text-input"
        // Preact's typings tell input kinds apart by `type`; all four take these attributes.
        // The compiler needs the assertion; the lint rule weighs the attribute alone.
        // eslint-disable-next-line @typescript-eslint/no-unnecessary-type-assertion
        type={type as 'text'}
        inputMode={type === 'url' ? 'url' : inputMode}
        autoComplete={autoComplete}
        spellcheck={plain ? undefined : false}
        placeholder={placeholder}
        maxLength={maxLength}
        value={value}
        onInput={(event) => {
          const input = event.currentTarget;
          if (keep !== undefined) {
            input.value = keep(input.value);
          }
          onInput(input.value);
        }}
      />
    </div>
  );
}
