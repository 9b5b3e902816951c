import { useEffect, useState } from 'preact/hooks';
import { agentApi } from '../../api/agent.ts';
import type { AgentStatus, RejectedEntry } from '../../api/records.ts';
import { Row, Switch } from '../../components/parts.tsx';
import { Icon } from '../../components/Icon.tsx';
import { clockTime, countText } from '../../presentation.ts';
import { APP_USAGE_TEXTS, REJECTION_TEXTS, screenshotRow, syncRow, UPDATE_ROW_TEXTS } from './texts.ts';

function rejectedTimes(entry: RejectedEntry): string {
  const start = clockTime(entry.startedAtMs);
  return entry.endedAtMs - entry.startedAtMs < 60_000
    ? `${start} · 0 min`
    : `${start} to ${clockTime(entry.endedAtMs)}`;
}

function RejectedEntries({ entries }: { readonly entries: readonly RejectedEntry[] }) {
  return (
    <details class="rejected">
      <summary class="row">
        <span class="row-label tone-warning">
          <Icon name="warning" size={16} />
          {countText(entries.length, 'entry was rejected', 'entries were rejected')}
        </span>
        <span class="row-value">Details</span>
      </summary>
      <ul class="rejected-list">
        {entries.map((entry, index) => (
          <li key={index}>
            <p class="tabular">
              {rejectedTimes(entry)}
              {entry.note === null ? null : ` · ${entry.note}`}
            </p>
            <p class="callout">{REJECTION_TEXTS[entry.reason]}</p>
          </li>
        ))}
      </ul>
      <p class="callout">Rejected time does not count. The organization owner can see these entries.</p>
    </details>
  );
}

interface Props {
  readonly status: AgentStatus;
  readonly refresh: () => void;
  readonly onError: (thrown: unknown) => void;
  readonly clearError: () => void;
}

export function StatusRows({ status, refresh, onError, clearError }: Props) {
  const [atLogin, setAtLogin] = useState(false);
  useEffect(() => {
    agentApi.launchAtLogin().then(setAtLogin, () => setAtLogin(false));
  }, []);
  const screenshots = screenshotRow(status.captureState, status.captureTemplate);
  const sync = syncRow(status);
  const update = UPDATE_ROW_TEXTS[status.update];

  const changeAtLogin = (enabled: boolean): void => {
    clearError();
    agentApi.setLaunchAtLogin(enabled).then(() => {
      setAtLogin(enabled);
      refresh();
    }, onError);
  };

  return (
    <section class="rows">
      <Row label="Screenshots" tone={screenshots.tone}>
        {screenshots.text}
      </Row>
      <Row label="Last screenshot">
        {status.lastCaptureAtMs === null ? 'None yet' : `${clockTime(status.lastCaptureAtMs)}, encrypted`}
      </Row>
      <Row label="App usage">{APP_USAGE_TEXTS[status.appUsage]}</Row>
      <Row label="Sync" tone={sync.tone}>
        {sync.text}
      </Row>
      {update === undefined ? null : <Row label="Update ready">{update}</Row>}
      {status.rejected.length === 0 ? null : <RejectedEntries entries={status.rejected} />}
      <div class="row">
        <span class="row-label">Open at Login</span>
        <Switch label="Open at Login" checked={atLogin} onChange={changeAtLogin} />
      </div>
    </section>
  );
}
