import type { EnrollmentPreview } from '../../api/records.ts';
import { SheetDialog } from '../../components/parts.tsx';

export interface ReplacedConnection {
  readonly organizationName: string;
  readonly serverHost: string;
}

export const RECORDED_ITEMS = [
  'When you start and stop, and the note you add.',
  'A screenshot of all your screens, encrypted on this computer. Only the owner can open it. The server cannot.',
  'The name of the app in front and for how long, if your organization tracks it. It is encrypted on this computer and only the owner can open it. Window titles and web addresses are never recorded.',
  'The last time you used the keyboard or mouse, to pause when you are away. Keys and pointer positions are never recorded.',
] as const;

/** The same paragraph as the Today window's privacy banner. */
export const TEAM_LEADS_TEXT =
  "Team leads. Your organization can make an engineer a team lead. A team lead sees the time, notes, breaks total and work plan of the engineers they lead, and can edit that time with a reason. Every edit shows in the audit log with their name. Team leads can't open screenshots or see rates, payments, emails or phone numbers.";

/** The fingerprint's groups on two lines, the first taking the larger half. */
export function fingerprintLines(fingerprint: string): [string, string] {
  const groups = fingerprint.split(' ').filter((group) => group !== '');
  const first = Math.ceil(groups.length / 2);
  return [groups.slice(0, first).join(' '), groups.slice(first).join(' ')];
}

interface Props {
  readonly preview: EnrollmentPreview;
  readonly connecting: boolean;
  readonly replaces: ReplacedConnection | null;
  readonly onCancel: () => void;
  readonly onConnect: () => void;
}

export function EnrollmentReview({ preview, connecting, replaces, onCancel, onConnect }: Props) {
  const [firstLine, secondLine] = fingerprintLines(preview.fingerprint);
  return (
    <SheetDialog
      title={`Connect to ${preview.organizationName}?`}
      footer={
        <>
          <button type="button" class="button" data-autofocus disabled={connecting} onClick={onCancel}>
            Cancel
          </button>
          <button type="button" class="button button-primary" disabled={connecting} onClick={onConnect}>
            {connecting ? 'Connecting…' : 'Connect'}
          </button>
        </>
      }
    >
      <p>
        This computer will send your time and encrypted screenshots to <strong>{preview.serverHost}</strong> as{' '}
        {preview.memberName}.
      </p>
      <div class="key-box">
        <span class="meta">Organization key</span>
        <p class="fingerprint">
          <span class="fingerprint-line">{firstLine}</span>
          <span class="fingerprint-line">{secondLine}</span>
        </p>
        <p class="callout">Ask the owner to read the key in Settings. Connect only if it matches.</p>
      </div>
      <div class="privacy-notice">
        <h2 class="headline">While the timer runs, Vostrel Halyx records</h2>
        <ul class="privacy-items">
          {RECORDED_ITEMS.map((item) => (
            <li key={item}>{item}</li>
          ))}
        </ul>
        <p class="callout">Nothing is recorded while the timer is paused.</p>
        <p class="callout">{TEAM_LEADS_TEXT}</p>
      </div>
      {replaces === null ? null : (
        <p class="callout">
          This replaces your connection to {replaces.organizationName} on {replaces.serverHost}. Time already on this
          computer for it is removed.
        </p>
      )}
    </SheetDialog>
  );
}
