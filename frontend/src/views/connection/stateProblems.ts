import type { StateProblem } from '../../api/records.ts';

// What the popover says about each way its local state can be unusable.

export type BlockingProblem = Exclude<StateProblem, 'keychain_unavailable' | 'client_unavailable'>;

/** Problems that take over the whole popover; the other two only pause uploads. */
export function isBlocking(problem: StateProblem | null): problem is BlockingProblem {
  return problem !== null && problem !== 'keychain_unavailable' && problem !== 'client_unavailable';
}

export const STATE_PROBLEM_TEXTS: Readonly<Record<StateProblem, { readonly title: string; readonly body: string }>> = {
  database_unreadable: {
    title: 'Vostrel Halyx cannot read its data',
    body: 'The file that holds your time and encrypted screenshots on this computer is damaged. The timer is off and nothing was deleted.',
  },
  database_unavailable: {
    title: 'Vostrel Halyx cannot open its data',
    body: 'Check that the disk has free space and that you can write to your user folder. The timer is off and nothing was deleted.',
  },
  enrollment_invalid: {
    title: 'The saved connection is damaged',
    body: 'Vostrel Halyx cannot tell which organization this computer belongs to. The timer is off and nothing was deleted.',
  },
  server_not_allowed: {
    title: 'The saved server is not secure',
    body: 'This computer was connected to a server without https, which this version does not accept. The timer is off and nothing was deleted.',
  },
  queue_without_organization: {
    title: 'Saved work has no organization',
    body: 'This computer has time or screenshots, but the connection they belong to is gone. Vostrel Halyx will not send them anywhere. The timer is off and nothing was deleted.',
  },
  credential_missing: {
    title: 'The sign-in for this computer is missing',
    body: 'The system keychain no longer has it, so Vostrel Halyx cannot upload. The timer is off and nothing was deleted.',
  },
  keychain_unavailable: {
    title: 'Uploads are paused',
    body: 'Vostrel Halyx cannot read its sign-in from the system keychain. Unlock the keychain or allow access, then try again. Your time is still tracked.',
  },
  client_unavailable: {
    title: 'Uploads are paused',
    body: 'Vostrel Halyx could not prepare a secure connection. Your time is still tracked.',
  },
};
