import { useState } from 'preact/hooks';
import type { ImportError, RoutineImportPick } from '../../api/records.ts';
import { routineFileApi } from '../../api/screenshots.ts';
import { PlanDialog } from '../../components/PlanDialog.tsx';
import { errorText } from '../../presentation.ts';
import { importNoteText, rejectionView, routineSummary } from './routineTexts.ts';

// Moving routines in and out of routine files. The back end shows the
// desktop's file dialogs and reads and checks the file.

type Preview = Extract<RoutineImportPick, { status: 'preview' }>;

type Open =
  | { readonly kind: 'idle' }
  | { readonly kind: 'preview'; readonly preview: Preview }
  | { readonly kind: 'rejected'; readonly error: ImportError };

export interface RoutineFileFlow {
  readonly open: Open;
  readonly message: string | null;
  readonly error: string | null;
  readonly startExport: () => void;
  readonly startImport: () => void;
  readonly confirm: () => void;
  readonly cancel: () => void;
  readonly closeRejected: () => void;
}

/** `imported` runs after an import was applied: the selection clears and the list reloads. */
export function useRoutineFileFlow(imported: () => void): RoutineFileFlow {
  const [open, setOpen] = useState<Open>({ kind: 'idle' });
  const [message, setMessage] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const fail = (thrown: unknown): void => setError(errorText(thrown));

  return {
    open,
    message,
    error,
    startExport() {
      setMessage(null);
      routineFileApi.exportAll().then((result) => {
        setError(null);
        if (result.status === 'exported') {
          setMessage(
            result.count === 1
              ? `Exported 1 routine to ${result.fileName}.`
              : `Exported ${result.count} routines to ${result.fileName}.`,
          );
        }
      }, fail);
    },
    startImport() {
      setMessage(null);
      routineFileApi.pickImport().then((pick) => {
        setError(null);
        if (pick.status === 'rejected') {
          setOpen({ kind: 'rejected', error: pick.error });
        } else if (pick.status === 'preview') {
          setOpen({ kind: 'preview', preview: pick });
        }
      }, fail);
    },
    confirm() {
      if (open.kind !== 'preview') {
        return;
      }
      const token = open.preview.token;
      setOpen({ kind: 'idle' });
      routineFileApi.applyImport(token).then((count) => {
        setError(null);
        setMessage(count === 1 ? 'Imported 1 routine.' : `Imported ${count} routines.`);
        imported();
      }, fail);
    },
    cancel() {
      setOpen({ kind: 'idle' });
      routineFileApi.cancelImport().then(() => setError(null), fail);
    },
    closeRejected() {
      setOpen({ kind: 'idle' });
    },
  };
}

export function ImportPreviewDialog({
  preview,
  onConfirm,
  onCancel,
}: {
  preview: Preview;
  onConfirm: () => void;
  onCancel: () => void;
}) {
  const n = preview.routines.length;
  const label = n === 1 ? 'Import 1 Routine' : `Import ${n} Routines`;
  return (
    <PlanDialog
      title={label}
      onClose={onCancel}
      wide
      footer={
        <>
          <span class="plan-spacer" />
          <button type="button" class="button" onClick={onCancel}>
            Cancel
          </button>
          <button type="button" class="button button-primary" disabled={n === 0} onClick={onConfirm}>
            {n === 1 ? 'Import Routine' : label}
          </button>
        </>
      }
    >
      <p>
        From {preview.fileName}. Nothing changes until you choose Import. Routines with the same id replace the ones you
        have.
      </p>
      {n === 0 ? (
        <p class="callout">This file has no routines.</p>
      ) : (
        <ul class="stack bare">
          {preview.routines.map((routine, index) => (
            <li key={index} class="panel">
              <div class="line">
                <span class="headline">{routine.name}</span>
                <span class="tag">{routine.replaces === null ? 'New' : `Replaces ${routine.replaces}`}</span>
              </div>
              <span class="plan-meta">
                {routineSummary(routine)} ·{' '}
                {routine.blocks.length === 1 ? '1 block' : `${routine.blocks.length} blocks`}
              </span>
              {routine.notes.map((note, noteIndex) => (
                <span key={noteIndex} class="callout">
                  {importNoteText(note)}
                </span>
              ))}
            </li>
          ))}
        </ul>
      )}
      <p class="callout">Settings that only other apps use stay with the routine and go back out when you export.</p>
    </PlanDialog>
  );
}

export function ImportRejectedDialog({ error, onClose }: { error: ImportError; onClose: () => void }) {
  const view = rejectionView(error);
  return (
    <PlanDialog
      title="Can't import this file"
      onClose={onClose}
      footer={
        <>
          <span class="plan-spacer" />
          <button type="button" class="button button-primary" data-autofocus onClick={onClose}>
            Close
          </button>
        </>
      }
    >
      <p>{view.message}</p>
      {view.lines.length === 0 ? null : (
        <ul class="stack-tight bare callout">
          {view.lines.map((line) => (
            <li key={line}>{line}</li>
          ))}
        </ul>
      )}
    </PlanDialog>
  );
}
