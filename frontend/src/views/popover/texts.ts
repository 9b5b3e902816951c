import type { AgentStatus, CaptureState, RejectionReason } from '../../api/records.ts';
import type { Tone } from '../../components/parts.tsx';

// The popover's fixed texts for the values the status reports.

// A map, not an object: the template is the server's text, and "toString" is no cadence.
const CADENCES: ReadonlyMap<string, string> = new Map([
  ['every_5_min', 'every 5 min'],
  ['every_10_min', 'every 10 min'],
  ['random_15_min', 'once every 15 min'],
  ['time_only', 'off'],
]);

/** An unknown template gives no cadence at all: "On, " stands alone. */
export function cadenceText(template: string | null): string {
  return template === null ? '' : (CADENCES.get(template) ?? '');
}

export function screenshotRow(state: CaptureState, template: string | null): { text: string; tone: Tone } {
  switch (state) {
    case 'active':
      return { text: `On, ${cadenceText(template)}`, tone: 'plain' };
    case 'off':
      return { text: 'Off for this organization', tone: 'plain' };
    case 'no_permission':
      return { text: 'Needs permission', tone: 'warning' };
    case 'wayland_unsupported':
      return { text: 'Not available on Wayland', tone: 'warning' };
    case 'key_changed':
      return { text: 'Stopped, key changed', tone: 'danger' };
  }
}

export const APP_USAGE_TEXTS: Readonly<Record<AgentStatus['appUsage'], string>> = {
  on: 'On',
  off: 'Off',
  unavailable: 'Not available on this system',
};

export const UPDATE_ROW_TEXTS: Readonly<Partial<Record<AgentStatus['update'], string>>> = {
  waits_for_pause: 'After you pause',
  waits_for_note: 'After you clear the note',
  waits_for_close: 'After you close this window',
};

export const REJECTION_TEXTS: Readonly<Record<RejectionReason, string>> = {
  overlap: 'It overlaps time already recorded for you, maybe from another computer.',
  closed_entry: 'It tried to change an entry that was already closed.',
  before_enrollment: 'It starts before this computer was connected.',
  in_future: "It starts in the future. Check this computer's clock.",
  edited_in_panel: 'The owner edited this entry in the panel.',
  deleted_in_panel: 'The owner deleted this entry in the panel.',
  other_device: 'Another computer already sent this entry.',
  invalid_times: 'Its start and end times are not valid.',
  other: 'The server did not accept it.',
};

/** The sync row: what is left to upload, and why it waits when it does. */
export function syncRow(status: Pick<AgentStatus, 'pending' | 'connection' | 'stateProblem'>): {
  text: string;
  tone: Tone;
} {
  const pending = status.pending.entries + status.pending.screenshots;
  if (status.connection === 'online' && status.stateProblem === null) {
    return { text: pending === 0 ? 'Up to date' : `Uploading · ${pending} left`, tone: 'plain' };
  }
  const reason =
    status.connection === 'online' ? 'Paused' : status.connection === 'offline' ? 'Offline' : 'Server unavailable';
  return { text: pending === 0 ? reason : `${reason} · ${pending} waiting to upload`, tone: 'warning' };
}
