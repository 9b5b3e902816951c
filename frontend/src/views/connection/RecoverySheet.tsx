import { useState } from 'preact/hooks';
import { agentApi } from '../../api/agent.ts';
import { Alert, SheetDialog } from '../../components/parts.tsx';
import { errorText } from '../../presentation.ts';
import { STATE_PROBLEM_TEXTS, type BlockingProblem } from './stateProblems.ts';

// What the popover shows, alone, while its local state cannot be used.

/** Runs one recovery command; success or failure, the status is read again after it. */
function useRecoveryAction(run: () => Promise<unknown>, refresh: () => void) {
  const [running, setRunning] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const start = (): void => {
    setRunning(true);
    setError(null);
    run().then(
      () => {
        setRunning(false);
        refresh();
      },
      (thrown: unknown) => {
        setError(errorText(thrown));
        setRunning(false);
        refresh();
      },
    );
  };
  return { running, error, start };
}

export function RetryControl({ refresh }: { readonly refresh: () => void }) {
  const retry = useRecoveryAction(agentApi.retryLocalState, refresh);
  return (
    <div class="retry">
      <Alert text={retry.error} />
      <button type="button" class="button button-strong" disabled={retry.running} onClick={retry.start}>
        {retry.running ? 'Trying…' : 'Try Again'}
      </button>
    </div>
  );
}

function ReconnectConfirm({ refresh, onCancel }: { readonly refresh: () => void; readonly onCancel: () => void }) {
  const setAside = useRecoveryAction(agentApi.setAsideLocalState, refresh);
  return (
    <SheetDialog
      title="Reconnect this computer?"
      footer={
        <>
          <button type="button" class="button" data-autofocus disabled={setAside.running} onClick={onCancel}>
            Cancel
          </button>
          <button type="button" class="button button-primary" disabled={setAside.running} onClick={setAside.start}>
            {setAside.running ? 'Reconnecting…' : 'Reconnect'}
          </button>
        </>
      }
    >
      <p>
        You need a new invitation link. Vostrel Halyx moves the old data aside on this computer and starts with no
        connection.
      </p>
      <p class="callout">
        Time and screenshots that were not uploaded stay in that copy and will not be uploaded. If an older copy exists,
        this one replaces it.
      </p>
      <Alert text={setAside.error} />
    </SheetDialog>
  );
}

export function RecoverySheet({
  problem,
  refresh,
}: {
  readonly problem: BlockingProblem;
  readonly refresh: () => void;
}) {
  const [confirming, setConfirming] = useState(false);
  const texts = STATE_PROBLEM_TEXTS[problem];
  if (confirming) {
    return <ReconnectConfirm refresh={refresh} onCancel={() => setConfirming(false)} />;
  }
  return (
    <section class="sheet recovery">
      <h1 class="sheet-title">{texts.title}</h1>
      <p class="recovery-body" role="alert">
        {texts.body}
      </p>
      {problem === 'database_unavailable' ? (
        <RetryControl refresh={refresh} />
      ) : (
        <button type="button" class="button button-strong" onClick={() => setConfirming(true)}>
          Reconnect…
        </button>
      )}
      <div class="footer">
        <button type="button" class="button" onClick={() => void agentApi.quit().catch(() => undefined)}>
          Quit Vostrel Halyx
        </button>
      </div>
    </section>
  );
}
