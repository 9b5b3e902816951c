// The audit actions the "Action" filter offers and the glossary explains.

export interface GlossarySection {
  readonly title: string;
  readonly entries: readonly (readonly [code: string, meaning: string])[];
}

export const AUDIT_GLOSSARY: readonly GlossarySection[] = [
  {
    title: 'Time',
    entries: [
      ['time_entry.edited', "The owner or an admin changed an entry's times or note. The reason is saved."],
      ['time_entry.deleted', 'The owner or an admin deleted an entry. The reason is saved.'],
      [
        'time_entry.closed',
        'The server closed a running entry at its last activity, for example when its computer was disconnected.',
      ],
      ['time_entry.agent_updated', "The engineer's computer changed an entry it had already sent, such as its note."],
      ['time_entry.synced_late', 'An entry arrived after the computer was offline. It counts.'],
      [
        'time_entry.rejected',
        'The server refused time from a computer, for example because it overlaps other time. It does not count.',
      ],
    ],
  },
  {
    title: 'Screenshots and apps',
    entries: [
      ['screenshot.deleted', 'The owner deleted a screenshot. The reason is saved.'],
      [
        'screenshot.discarded',
        'An engineer discarded a screenshot during its 60-second preview. Shows when it was taken and the minutes removed, never what it showed.',
      ],
      [
        'screenshot.discard_refused',
        "The server refused a discard sent by an engineer's computer. Shows why. The time stayed as it was.",
      ],
      [
        'screenshot.deleted_with_time',
        'An engineer deleted a screenshot they had sent, with the time it covered. Shows when it was taken and the minutes removed, never what it showed.',
      ],
      [
        'screenshots.retention_purged',
        'Screenshots older than the retention period in Settings were deleted automatically.',
      ],
      ['app_usage.retention_purged', 'Old app usage was deleted automatically.'],
    ],
  },
  {
    title: 'People',
    entries: [
      ['member.invited', 'The owner or an admin invited an engineer.'],
      ['member.logged_in', 'The owner or an admin signed in to the panel.'],
      ['member.password_changed', 'The owner or an admin changed their password in Settings.'],
      ['member.password_reset', "The owner's password was reset from the server."],
      ['member.deactivated', 'The owner or an admin removed an engineer from the team. Their history stays.'],
      [
        'admin.invited',
        'The owner invited an admin or copied a new link for the invitation. Shows their name and masked email, and when the link expires.',
      ],
      ['admin.joined', 'An admin accepted the invitation and set a password.'],
      [
        'admin.removed',
        'The owner removed an admin, or an unused invitation. Their sessions ended right away. Shows their name, and says when the invitation was never used.',
      ],
      ['owner.desktop_signed_in', 'The owner signed in to the desktop app. Shows the computer name.'],
      ['admin.desktop_signed_in', 'An admin signed in to the desktop app. Shows the computer name.'],
      ['member.reactivated', 'A removed engineer was added back to the team. They need a new device link.'],
      [
        'member.deleted',
        'A removed engineer and all their data were deleted permanently. Weekly reports were recalculated without them.',
      ],
      [
        'member.updated',
        "The owner changed an engineer's name, email or phone. Emails show masked. Phone numbers never show, only that one was added, changed or removed.",
      ],
      [
        'member.rate_changed',
        "The owner set, changed or removed an engineer's hourly rate. Shows the rate before and after.",
      ],
      ['privacy_notice.accepted', 'An engineer accepted the privacy notice when connecting a computer.'],
    ],
  },
  {
    title: 'Computers',
    entries: [
      ['enrollment_link.created', 'An invitation or new device link was created.'],
      ['device.enrolled', 'A computer was connected.'],
      ['device.revoked', 'A computer was disconnected.'],
    ],
  },
  {
    title: 'Organization',
    entries: [
      ['org.created', 'The organization was created.'],
      ['settings.changed', 'A setting changed, such as how often screenshots are taken.'],
      ['org.passphrase_changed', 'The owner set a new screenshot passphrase.'],
      ['org.passphrase_recovered', 'The owner used the recovery code to set a new passphrase.'],
      ['org.recovery_code_set', 'A recovery code was created or replaced.'],
      [
        'org.recovery_wrap_released',
        "The server released the copy of the key protected by the recovery code, after checking the owner's password.",
      ],
      ['mcp_token.created', 'The owner created an MCP token. Shows its name and when it expires.'],
      [
        'mcp_token.revoked',
        "The owner revoked an MCP token, it expired, or the owner's password changed. Shows its name.",
      ],
      [
        'org.minimum_changed',
        'The owner changed the work minimum. Shows it before and after, and the day it applies from.',
      ],
      [
        'org.seat_limit_changed',
        'Vostrel changed how many engineer seats the organization has. Shows the limit before and after.',
      ],
    ],
  },
  {
    title: 'Payments',
    entries: [
      [
        'payment.approved',
        'The owner approved a payment for an engineer and period. Shows the statement number, hours, rate, amount and paid date.',
      ],
      [
        'payment.adjusted',
        'The owner approved an adjustment for a payment whose time changed later. Shows its statement number, the one it adjusts, and the difference in hours and amount.',
      ],
      ['payments.exported', 'The owner downloaded pay statements. Shows the date range and how many files.'],
      ['payment.voided', 'The owner voided a pay statement. Shows its number, amount and the reason.'],
      [
        'payments.purged',
        'Pay statements of a permanently deleted engineer were erased 30 days after the deletion. Shows how many.',
      ],
    ],
  },
];

export const AUDIT_ACTIONS: readonly string[] = AUDIT_GLOSSARY.flatMap((section) =>
  section.entries.map(([code]) => code),
);

export const REFUSAL_TEXTS: ReadonlyMap<string, string> = new Map([
  ['interval_too_long', 'Longer than the screenshot schedule allows'],
  ['invalid_interval', 'The time interval was invalid'],
  ['interval_too_old', 'Older than 7 days'],
  ['interval_has_screenshots', 'Another screenshot is in that time'],
  ['screenshot_already_sent', 'The screenshot was already sent'],
  ['interval_removed', 'That time was already removed'],
  ['interval_out_of_order', 'Newer time from the computer had already arrived'],
  ['time_entry_deleted', 'The time entry was deleted'],
  ['entry_edited', 'The time entry was edited in the panel'],
  ['time_entry_conflict', 'The time entry belongs to another computer'],
  ['continuation_conflict', 'The rest of the entry was already saved'],
  ['deletion_day_paid', 'That day was already paid'],
]);
