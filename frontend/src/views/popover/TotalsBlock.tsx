import type { AgentStatus, AgentTotals, TotalsPeriod } from '../../api/records.ts';
import type { TotalsResult } from '../../api/feeds.ts';
import { Choice } from '../../components/parts.tsx';
import { Icon, type IconName } from '../../components/Icon.tsx';
import { clockTime, durationText, monthName, shortDate } from '../../presentation.ts';

// Today's time and the week's or month's total across the member's computers.

const PERIOD_OPTIONS = [
  ['week', 'Week'],
  ['month', 'Month'],
] as const;

function sourceLine(totals: AgentTotals): { icon: IconName | null; text: string } {
  if (totals.asOfMs === null || totals.source === 'this_computer') {
    return { icon: 'warning', text: 'This computer only · no server total yet' };
  }
  const time = clockTime(totals.asOfMs);
  switch (totals.source) {
    case 'uploading':
      return { icon: 'sync', text: 'Uploading · the total updates when done' };
    case 'offline':
      return { icon: 'warning', text: `Offline · shows ${time}, plus this computer since then` };
    case 'server_unavailable':
      return { icon: 'warning', text: `Server unavailable · shows ${time}, plus this computer since then` };
    case 'all_computers':
      return { icon: null, text: `All your computers · updated ${time}` };
  }
}

function RunningLine({ status }: { readonly status: AgentStatus }) {
  return (
    <p class="meta">
      {status.running && status.startedAtMs !== null ? `Running since ${clockTime(status.startedAtMs)}` : 'Paused'}
    </p>
  );
}

interface Props {
  readonly status: AgentStatus;
  readonly totals: TotalsResult;
  readonly todaySeconds: number;
  readonly shownTotal: number;
  readonly onPeriod: (period: TotalsPeriod) => void;
}

export function TotalsBlock({ status, totals, todaySeconds, shownTotal, onPeriod }: Props) {
  if (totals.kind === 'unavailable') {
    return (
      <section class="totals" aria-label="Today">
        <p class="plan-label">Today</p>
        <p class="large-title tabular">{durationText(todaySeconds)}</p>
        <RunningLine status={status} />
        <p class="callout">Total not available right now</p>
      </section>
    );
  }
  const { period } = totals.totals;
  const since = period === 'week' ? totals.starts.weekStartMs : totals.starts.monthStartMs;
  const label = period === 'week' ? 'This week' : monthName(totals.starts.monthStartMs);
  const source = sourceLine(totals.totals);
  return (
    <section class="totals" aria-label={label}>
      <div class="totals-head">
        <p class="plan-label">{label}</p>
        <Choice label="Total for" options={PERIOD_OPTIONS} value={period} onChange={onPeriod} />
      </div>
      <p class="large-title tabular">{durationText(shownTotal)}</p>
      <RunningLine status={status} />
      <p class="callout tabular">
        Today {durationText(todaySeconds)} · since {shortDate(since)}
      </p>
      <p class="callout source-line">
        {source.icon === null ? null : <Icon name={source.icon} size={14} />}
        {source.text}
      </p>
    </section>
  );
}
