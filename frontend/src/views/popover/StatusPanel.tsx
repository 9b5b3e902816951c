import { useState } from 'preact/hooks';
import { agentApi } from '../../api/agent.ts';
import type { TotalsResult } from '../../api/feeds.ts';
import type { AgentStatus, TotalsPeriod } from '../../api/records.ts';
import { Alert, Notice, TextField } from '../../components/parts.tsx';
import { Icon } from '../../components/Icon.tsx';
import { errorText } from '../../presentation.ts';
import { RetryControl } from '../connection/RecoverySheet.tsx';
import { STATE_PROBLEM_TEXTS } from '../connection/stateProblems.ts';
import { AutoStopNotice, CaptureNotice, NameNotices } from './Notices.tsx';
import { PlanStrip } from './PlanStrip.tsx';
import { StatusRows } from './Rows.tsx';
import { TotalsBlock } from './TotalsBlock.tsx';

export const NOTE_MAX_LENGTH = 500;

interface Props {
  readonly status: AgentStatus;
  readonly totals: TotalsResult;
  readonly todaySeconds: number;
  readonly shownTotal: number;
  readonly now: number;
  readonly refresh: () => void;
}

/** The member's control panel on an enrolled computer. */
export function StatusPanel({ status, totals, todaySeconds, shownTotal, now, refresh }: Props) {
  const [actionError, setActionError] = useState<string | null>(null);
  const [note, setNote] = useState(status.note ?? '');

  const act = (action: () => Promise<unknown>): void => {
    setActionError(null);
    action().then(refresh, (thrown: unknown) => setActionError(errorText(thrown)));
  };
  const showError = (thrown: unknown): void => setActionError(errorText(thrown));
  const period: TotalsPeriod | null = totals.kind === 'ready' ? totals.totals.period : null;
  const problem = status.stateProblem;

  const startButton = (
    <button
      type="button"
      class="button button-primary button-large timer-button"
      disabled={status.deviceRevoked}
      onClick={() => act(status.running ? agentApi.pauseTimer : agentApi.startTimer)}
    >
      <Icon name={status.running ? 'pause' : 'play'} />
      {status.running ? 'Pause Timer' : 'Start Timer'}
    </button>
  );

  return (
    <div class="status-panel">
      <header class="panel-header">
        <h1 class="headline">{status.organizationName}</h1>
        <p class="subheadline">{[status.memberName, status.serverHost].filter((part) => part !== null).join(' · ')}</p>
      </header>
      {status.autoStop === null ? null : <AutoStopNotice stop={status.autoStop} place="popover" refresh={refresh} />}
      <NameNotices status={status} refresh={refresh} />
      <TotalsBlock
        status={status}
        totals={totals}
        todaySeconds={todaySeconds}
        shownTotal={shownTotal}
        onPeriod={(chosen) => act(() => agentApi.setTotalsPeriod(chosen))}
      />
      <PlanStrip
        now={now}
        revoked={status.deviceRevoked}
        todaySeconds={todaySeconds}
        shownTotal={shownTotal}
        period={period}
        refresh={refresh}
        startButton={startButton}
      />
      {status.running ? (
        <div class="field note-read">
          <span class="field-label">Note</span>
          <p class={status.note === null ? 'note-text note-empty' : 'note-text'}>{status.note ?? 'No note'}</p>
        </div>
      ) : (
        <TextField
          id="note"
          label="Note"
          maxLength={NOTE_MAX_LENGTH}
          placeholder="What are you working on?"
          value={note}
          onInput={(text) => {
            setNote(text);
            act(() => agentApi.setNoteDraft(text));
          }}
        />
      )}
      <Alert text={actionError} />
      {problem === 'keychain_unavailable' || problem === 'client_unavailable' ? (
        <Notice title={STATE_PROBLEM_TEXTS[problem].title}>
          <p class="callout">{STATE_PROBLEM_TEXTS[problem].body}</p>
          <RetryControl refresh={refresh} />
        </Notice>
      ) : null}
      <CaptureNotice status={status} refresh={refresh} />
      {status.update === 'reinstall' ? (
        <Notice title="Update available" icon="download">
          <p class="callout">
            Vostrel Halyx cannot replace itself where it is installed. Download the latest version from your invitation
            page and install it.
          </p>
        </Notice>
      ) : null}
      <StatusRows status={status} refresh={refresh} onError={showError} clearError={() => setActionError(null)} />
      <button
        type="button"
        class="button button-strong"
        onClick={() => void agentApi.openToday(null).catch(() => undefined)}
      >
        Open Today
      </button>
      <footer class="popover-footer">
        <span class="meta">Version {status.version}</span>
        <button type="button" class="button" onClick={() => void agentApi.quit().catch(() => undefined)}>
          Quit Vostrel Halyx
        </button>
      </footer>
    </div>
  );
}
