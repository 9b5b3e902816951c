import { useEffect, useState } from 'preact/hooks';
import { deskApi } from '../../api/desk.ts';
import type { ChainCheck, TeamMember } from '../../api/deskRecords.ts';
import { Alert } from '../../components/parts.tsx';
import { clockTime, countText, errorText } from '../../presentation.ts';
import { changeLine } from './auditChanges.ts';
import { DeskSection, useDeskLoader } from './deskLoader.tsx';
import { AUDIT_ACTIONS, AUDIT_GLOSSARY } from './glossary.ts';

// The organization's audit log: filters, pages, the chain check and the
// glossary of actions.

export const PAGE_SIZE = 50;

interface Filters {
  readonly from: string;
  readonly to: string;
  readonly memberId: string;
  readonly action: string;
}

const NO_FILTERS: Filters = { from: '', to: '', memberId: '', action: '' };

export function pageCount(total: number): number {
  return Math.max(1, Math.ceil(total / PAGE_SIZE));
}

/** The entry's time in the system's own date format: the one place the fixed locale gives way. */
function entryWhen(createdAt: string): string {
  const moment = Date.parse(createdAt);
  return `${new Date(moment).toLocaleDateString()} ${clockTime(moment)}`;
}

type Check =
  | { readonly kind: 'idle' }
  | { readonly kind: 'running' }
  | { readonly kind: 'done'; readonly result: ChainCheck }
  | { readonly kind: 'failed'; readonly message: string };

function ChainCheckControl() {
  const [check, setCheck] = useState<Check>({ kind: 'idle' });
  const run = (): void => {
    setCheck({ kind: 'running' });
    deskApi.verifyChain().then(
      (result) => setCheck({ kind: 'done', result }),
      (thrown: unknown) => setCheck({ kind: 'failed', message: errorText(thrown) }),
    );
  };
  return (
    <div class="line">
      <button type="button" class="button" disabled={check.kind === 'running'} onClick={run}>
        {check.kind === 'running' ? 'Checking…' : 'Verify Chain'}
      </button>
      {check.kind === 'done' ? (
        check.result.is_valid ? (
          <p class="callout" role="status">
            Chain intact. {countText(check.result.checked, 'entry', 'entries')} checked.
          </p>
        ) : (
          <Alert
            text={`The chain breaks at entry ${check.result.first_invalid_id ?? 0}. Report this to your server's operator.`}
          />
        )
      ) : null}
      {check.kind === 'failed' ? <Alert text={check.message} /> : null}
    </div>
  );
}

function Glossary({ onClose }: { readonly onClose: () => void }) {
  return (
    <aside class="panel" aria-labelledby="glossary-heading" style={{ maxHeight: '70vh', overflowY: 'auto' }}>
      <div class="line">
        <h2 id="glossary-heading" class="headline plan-spacer">
          Glossary
        </h2>
        <button type="button" class="button" onClick={onClose}>
          Close
        </button>
      </div>
      {AUDIT_GLOSSARY.map((section) => (
        <section key={section.title} class="stack-tight">
          <h3 class="plan-label">{section.title}</h3>
          <dl class="stack-tight" style={{ margin: 0 }}>
            {section.entries.map(([code, meaning]) => (
              <div key={code}>
                <dt class="mono">{code}</dt>
                <dd class="callout" style={{ margin: 0 }}>
                  {meaning}
                </dd>
              </div>
            ))}
          </dl>
        </section>
      ))}
    </aside>
  );
}

export function AuditTab() {
  const [filters, setFilters] = useState<Filters>(NO_FILTERS);
  const [page, setPage] = useState(1);
  const [glossaryOpen, setGlossaryOpen] = useState(false);
  const [members, setMembers] = useState<TeamMember[]>([]);
  useEffect(() => {
    deskApi.team().then(setMembers, () => setMembers([]));
  }, []);
  const loader = useDeskLoader(
    () =>
      deskApi.audit({
        page,
        pageSize: PAGE_SIZE,
        ...(filters.from === '' ? {} : { start: filters.from }),
        ...(filters.to === '' ? {} : { end: filters.to }),
        ...(filters.memberId === '' ? {} : { memberId: filters.memberId }),
        ...(filters.action === '' ? {} : { actions: filters.action }),
      }),
    [page, filters],
  );
  const filter = (change: Partial<Filters>): void => {
    setFilters((current) => ({ ...current, ...change }));
    setPage(1);
  };
  const pages = loader.state.kind === 'ready' ? pageCount(loader.state.data.total) : 1;

  const table = (
    <div class="stack">
      <DeskSection loader={loader}>
        {(data) =>
          data.entries.length === 0 ? (
            <p class="callout">No entries in this range.</p>
          ) : (
            <div class="scroll-x">
              <table class="plan-table">
                <thead>
                  <tr>
                    <th>When</th>
                    <th>Who</th>
                    <th>Action</th>
                    <th>Target</th>
                    <th style={{ textAlign: 'left' }}>Reason</th>
                  </tr>
                </thead>
                <tbody>
                  {data.entries.map((entry) => {
                    const change = changeLine(entry.action, entry.payload);
                    return (
                      <tr key={entry.id}>
                        <td class="tabular">{entryWhen(entry.created_at)}</td>
                        <td>{entry.actor_name ?? 'System'}</td>
                        <td>
                          <span class="mono">{entry.action}</span>
                          {change === null ? null : <div class="callout">{change}</div>}
                        </td>
                        <td>{entry.target_name ?? ''}</td>
                        <td style={{ textAlign: 'left' }}>{entry.reason ?? ''}</td>
                      </tr>
                    );
                  })}
                </tbody>
              </table>
            </div>
          )
        }
      </DeskSection>
      <nav class="line" aria-label="Pages">
        <button type="button" class="button" disabled={page <= 1} onClick={() => setPage(page - 1)}>
          Previous
        </button>
        <span class="plan-meta">
          Page {page} of {pages}
        </span>
        <button type="button" class="button" disabled={page >= pages} onClick={() => setPage(page + 1)}>
          Next
        </button>
      </nav>
    </div>
  );

  return (
    <section class="stack" aria-labelledby="audit-heading">
      <div class="line">
        <h1 id="audit-heading" class="plan-title plan-spacer">
          Audit Log
        </h1>
        <button
          type="button"
          class="button"
          aria-expanded={glossaryOpen}
          onClick={() => setGlossaryOpen(!glossaryOpen)}
        >
          Glossary
        </button>
        <ChainCheckControl />
      </div>
      <div class="line">
        <label class="field">
          <span class="field-label">From</span>
          <input
            class="text-input"
            type="date"
            value={filters.from}
            onChange={(event) => filter({ from: event.currentTarget.value })}
          />
        </label>
        <label class="field">
          <span class="field-label">To</span>
          <input
            class="text-input"
            type="date"
            value={filters.to}
            onChange={(event) => filter({ to: event.currentTarget.value })}
          />
        </label>
        <label class="field">
          <span class="field-label">Engineer</span>
          <select
            class="text-input"
            value={filters.memberId}
            onChange={(event) => filter({ memberId: event.currentTarget.value })}
          >
            <option value="">All engineers</option>
            {members.map((member) => (
              <option key={member.member_id} value={member.member_id}>
                {member.display_name}
              </option>
            ))}
          </select>
        </label>
        <label class="field">
          <span class="field-label">Action</span>
          <select
            class="text-input"
            value={filters.action}
            onChange={(event) => filter({ action: event.currentTarget.value })}
          >
            <option value="">All actions</option>
            {AUDIT_ACTIONS.map((code) => (
              <option key={code} value={code}>
                {code}
              </option>
            ))}
          </select>
        </label>
      </div>
      {glossaryOpen ? (
        <div class="plan-grid">
          {table}
          <Glossary onClose={() => setGlossaryOpen(false)} />
        </div>
      ) : (
        table
      )}
    </section>
  );
}
