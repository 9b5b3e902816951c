import { useEffect, useState } from 'preact/hooks';
import { planApi } from '../../api/plan.ts';
import type { Routine, WorkMinimum } from '../../api/records.ts';
import { Alert } from '../../components/parts.tsx';
import { errorText } from '../../presentation.ts';
import { RoutineEditor } from './RoutineEditor.tsx';
import { ImportPreviewDialog, ImportRejectedDialog, useRoutineFileFlow } from './RoutineFiles.tsx';
import { MOST_ROUTINES, routineSummary } from './routineTexts.ts';
import type { Leave, ReportUnsaved } from './unsavedGuard.tsx';

// The member's weekly routines: the list, one editor, and routine files.

interface Props {
  readonly minimum: WorkMinimum | null;
  readonly onUsedToday: () => void;
  readonly reportUnsaved: ReportUnsaved;
  readonly leave: Leave;
  /** After every save, delete and import, for the window's routine picker. */
  readonly onRoutinesChanged: () => void;
}

const freshRoutine = (): Routine => ({ id: crypto.randomUUID(), name: 'New routine', days: 0, blocks: [] });

export function RoutinesTab({ minimum, onUsedToday, reportUnsaved, leave, onRoutinesChanged }: Props) {
  const [routines, setRoutines] = useState<Routine[] | null>(null);
  const [selected, setSelected] = useState<Routine | null>(null);
  const [generation, setGeneration] = useState(0);
  const [error, setError] = useState<string | null>(null);

  const load = (): void => {
    planApi.routines().then(
      (list) => {
        setError(null);
        setRoutines(list);
      },
      (thrown: unknown) => setError(errorText(thrown)),
    );
  };
  useEffect(load, []);

  const done = (): void => {
    setSelected(null);
    load();
    onRoutinesChanged();
  };
  const files = useRoutineFileFlow(done);
  const full = (routines ?? []).length >= MOST_ROUTINES;
  const withFreshEditor = (action: () => void) => (): void =>
    leave(() => {
      setGeneration((current) => current + 1);
      action();
    });

  return (
    <div class="plan-grid list-grid">
      <section class="stack" aria-labelledby="routines-heading">
        <div class="line">
          <h1 id="routines-heading" class="plan-title plan-spacer">
            Your routines
          </h1>
          <button
            type="button"
            class="button"
            disabled={full}
            aria-describedby={full ? 'routines-full-hint' : undefined}
            onClick={() => leave(() => setSelected(freshRoutine()))}
          >
            New Routine
          </button>
        </div>
        {full ? (
          <p id="routines-full-hint" class="callout">
            You can keep at most {MOST_ROUTINES} routines. Delete one to add another.
          </p>
        ) : null}
        <p class="callout">
          Routines stay on this computer. Your owner and admins only see the work blocks of the day you are in.
        </p>
        {routines !== null && routines.length === 0 ? (
          <div class="panel">
            <h2 class="headline">No routines yet</h2>
            <p class="callout">A routine fills the days you choose with the same blocks.</p>
          </div>
        ) : null}
        <ul class="stack-tight bare">
          {(routines ?? []).map((routine) => (
            <li key={routine.id}>
              <button
                type="button"
                class="panel routine-row"
                aria-pressed={selected?.id === routine.id}
                onClick={() => {
                  if (selected?.id !== routine.id) {
                    leave(() => setSelected(routine));
                  }
                }}
              >
                <span class="headline">{routine.name}</span>
                <span class="plan-meta">{routineSummary(routine)}</span>
              </button>
            </li>
          ))}
        </ul>
        <div class="stack-tight">
          <p class="callout">Routine files move routines between Vostrel apps and computers.</p>
          <div class="line">
            <button type="button" class="button" onClick={withFreshEditor(files.startImport)}>
              Import
            </button>
            <button
              type="button"
              class="button"
              disabled={(routines ?? []).length === 0}
              onClick={withFreshEditor(files.startExport)}
            >
              Export
            </button>
          </div>
          {files.message === null ? null : (
            <p class="callout" role="status">
              {files.message}
            </p>
          )}
        </div>
        <Alert text={error} />
        <Alert text={files.error} />
      </section>
      {selected === null ? null : (
        <RoutineEditor
          key={`${selected.id}-${generation}`}
          routine={selected}
          routines={routines ?? []}
          stored={(routines ?? []).some((routine) => routine.id === selected.id)}
          minimum={minimum}
          reportUnsaved={reportUnsaved}
          onUsedToday={onUsedToday}
          onDone={done}
        />
      )}
      {files.open.kind === 'preview' ? (
        <ImportPreviewDialog preview={files.open.preview} onConfirm={files.confirm} onCancel={files.cancel} />
      ) : null}
      {files.open.kind === 'rejected' ? (
        <ImportRejectedDialog error={files.open.error} onClose={files.closeRejected} />
      ) : null}
    </div>
  );
}
