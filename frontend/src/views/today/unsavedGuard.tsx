import type { JSX } from 'preact';
import { useRef, useState } from 'preact/hooks';
import { agentApi } from '../../api/agent.ts';
import { PlanDialog } from '../../components/PlanDialog.tsx';
import { errorText } from '../../presentation.ts';

// The Today window's guard for unsaved routine edits. The routine editor is
// its only source; tab changes, the close button and a break chosen in the
// popover all pass through `leave`.

export interface UnsavedRoutine {
  readonly name: string;
  /** False while the editor's own Save Routine is refused (an empty name). */
  readonly canSave: boolean;
  /** Answers whether the save succeeded; a failure shows in the editor. */
  readonly save: () => Promise<boolean>;
}

export type ReportUnsaved = (routine: UnsavedRoutine | null) => void;
export type Leave = (action: () => void) => void;

interface Pending {
  readonly name: string;
  readonly canSave: boolean;
  readonly action: () => void;
}

export interface UnsavedGuard {
  readonly report: ReportUnsaved;
  readonly leave: Leave;
  readonly dialog: JSX.Element | null;
}

export function useUnsavedGuard(onError: (message: string) => void): UnsavedGuard {
  const unsaved = useRef<UnsavedRoutine | null>(null);
  // The flag as the back end holds it, known from its answers: a call that
  // failed left the old one there, so the next report sends again. One call
  // at a time, so that answers cannot overtake each other.
  const held = useRef(false);
  const sending = useRef(false);
  const [pending, setPending] = useState<Pending | null>(null);

  const send = (): void => {
    const wanted = unsaved.current !== null;
    if (sending.current || wanted === held.current) {
      return;
    }
    sending.current = true;
    agentApi.setTodayUnsaved(wanted).then(
      () => {
        sending.current = false;
        held.current = wanted;
        send();
      },
      (thrown: unknown) => {
        sending.current = false;
        onError(errorText(thrown));
      },
    );
  };

  const report: ReportUnsaved = (routine) => {
    unsaved.current = routine;
    send();
  };

  const leave: Leave = (action) => {
    const routine = unsaved.current;
    if (routine === null) {
      action();
    } else {
      setPending({ name: routine.name, canSave: routine.canSave, action });
    }
  };

  const discard = (): void => {
    const held = pending;
    setPending(null);
    report(null);
    held?.action();
  };

  const save = (): void => {
    const held = pending;
    const routine = unsaved.current;
    setPending(null);
    if (held === null || routine === null) {
      return;
    }
    void routine.save().then((saved) => {
      if (saved) {
        report(null);
        held.action();
      }
    });
  };

  const dialog =
    pending === null ? null : (
      <PlanDialog
        title="Unsaved changes"
        onClose={() => setPending(null)}
        footer={
          <>
            <button type="button" class="button button-danger" onClick={discard}>
              Discard
            </button>
            <span class="plan-spacer" />
            <button type="button" class="button" data-autofocus onClick={() => setPending(null)}>
              Cancel
            </button>
            <button type="button" class="button button-primary" disabled={!pending.canSave} onClick={save}>
              Save
            </button>
          </>
        }
      >
        <p>Save the changes to {pending.name} before you leave?</p>
      </PlanDialog>
    );

  return { report, leave, dialog };
}
