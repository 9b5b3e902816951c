import type { ComponentChildren } from 'preact';
import { useEffect, useRef } from 'preact/hooks';

// The modal dialog of the Today and owner windows. It is a native modal
// dialog, so focus stays inside and the page behind it is inert; Escape
// reaches the caller's close action instead of closing it behind its back.

interface Props {
  readonly title: string;
  readonly children: ComponentChildren;
  readonly footer: ComponentChildren;
  readonly onClose: () => void;
  /** Extra class for a dialog that needs more room. */
  readonly wide?: boolean;
}

export function PlanDialog({ title, children, footer, onClose, wide = false }: Props) {
  const ref = useRef<HTMLDialogElement>(null);
  const close = useRef(onClose);
  close.current = onClose;

  useEffect(() => {
    const dialog = ref.current;
    if (dialog === null) {
      return undefined;
    }
    const cancel = (event: Event): void => {
      event.preventDefault();
      close.current();
    };
    dialog.addEventListener('cancel', cancel);
    if (!dialog.open) {
      dialog.showModal();
    }
    dialog.querySelector<HTMLElement>('[data-autofocus]')?.focus();
    return () => {
      dialog.removeEventListener('cancel', cancel);
      if (dialog.open) {
        dialog.close();
      }
    };
  }, []);

  return (
    <dialog ref={ref} class={wide ? 'plan-dialog dialog-wide' : 'plan-dialog'} aria-label={title}>
      <h2 class="plan-dialog-title">{title}</h2>
      <div class="plan-dialog-body">{children}</div>
      <div class="plan-dialog-footer">{footer}</div>
    </dialog>
  );
}
