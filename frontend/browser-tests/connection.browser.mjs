// @ts-check
import { fail, ok, popoverReplies, status } from './fixtures.mjs';
import { argsOf, emitEvent, eventListeners, releaseReply, setReply } from './mockShell.mjs';
import { assert, eventually, overflowingBoxes, POPOVER_COLUMN, seeAlert, waitForCalls } from './views.mjs';

// The popover's screens for a computer that is not enrolled, and the recovery
// sheet for local state that cannot be used.

/**
 * @typedef {import('./harness.mjs').BrowserTest} BrowserTest
 * @typedef {import('./harness.mjs').Site} Site
 * @typedef {import('playwright-core').Page} Page
 */

const LINK = 'https://time.acme.example/join/AbCdEfGhIjKlMnOpQrStUvWxYz0123456789-_abcde';
const PREVIEW = {
  serverHost: 'time.acme.example',
  organizationName: 'Acme',
  memberName: 'Dana Reyes',
  fingerprint: 'AB12 CD34 EF56 7890 1A2B',
  fingerprintHex: 'ab12cd34ef5678901a2b',
};
const NOT_ENROLLED = status({
  enrolled: false,
  organizationName: null,
  memberName: null,
  serverHost: null,
  fingerprint: null,
});

/**
 * @param {Site} site
 * @param {Record<string, import('./mockShell.mjs').MockReply>} [more]
 */
async function openNew(site, more = {}) {
  const { page } = await site.open('', {
    replies: popoverReplies(
      {},
      { agent_status: ok(NOT_ENROLLED), preview_enrollment: ok(PREVIEW), confirm_enrollment: ok(null), ...more },
    ),
  });
  return page;
}

/** @param {Page} page @param {string} name */
const button = (page, name) => page.getByRole('button', { name, exact: true });

/** @param {Page} page */
const linkField = (page) => page.getByRole('textbox', { name: 'Invitation link' });

/** @param {Page} page */
const review = (page) => page.getByRole('dialog', { name: 'Connect to Acme?' });

/** @type {BrowserTest[]} */
const enrollment = [
  {
    name: 'connection: a new computer shows the enrollment form inside the owner entry',
    async run({ production }) {
      const page = await openNew(production);
      await page.getByRole('heading', { name: 'Connect this computer' }).waitFor();
      await page.getByText('Open the invitation link you received, or paste it here.').waitFor();
      assert.equal(await linkField(page).getAttribute('placeholder'), 'https://…/join/…');
      assert.equal(await linkField(page).getAttribute('type'), 'url');
      assert.equal(await linkField(page).getAttribute('spellcheck'), 'false');
      assert.equal(await button(page, 'Continue').isDisabled(), true);
      await linkField(page).fill('   ');
      assert.equal(await button(page, 'Continue').isDisabled(), true);
      await button(page, 'Sign in to manage your team').waitFor();
      assert.ok((await eventListeners(page)).includes('enrollment-link'), 'the popover listens for deep links');
    },
  },
  {
    name: 'connection: a pasted link is reviewed with the organization, member, host and fingerprint, then connected',
    async run({ production }) {
      const page = await openNew(production, { preview_enrollment: 'hold' });
      await linkField(page).fill(`  ${LINK}  `);
      await button(page, 'Continue').click();
      await button(page, 'Checking…').waitFor();
      assert.equal(await button(page, 'Checking…').isDisabled(), true);
      assert.deepEqual(await argsOf(page, 'preview_enrollment'), [{ link: LINK }]);
      await page.evaluate((preview) => {
        /** @type {{ __HALYX_MOCK__: import('./mockShell.mjs').MockShell }} */ (
          /** @type {unknown} */ (window)
        ).__HALYX_MOCK__.release('preview_enrollment', { ok: true, value: preview });
      }, PREVIEW);
      const sheet = review(page);
      await sheet.waitFor();
      assert.equal(
        await sheet.locator('p').first().textContent(),
        'This computer will send your time and encrypted screenshots to time.acme.example as Dana Reyes.',
      );
      assert.equal(await sheet.locator('strong').textContent(), 'time.acme.example');
      assert.deepEqual(await sheet.locator('.fingerprint-line').allTextContents(), ['AB12 CD34 EF56', '7890 1A2B']);
      await sheet.getByText('Ask the owner to read the key in Settings. Connect only if it matches.').waitFor();
      await sheet.getByRole('heading', { name: 'While the timer runs, Vostrel Halyx records' }).waitFor();
      assert.equal(await sheet.locator('.privacy-items li').count(), 4);
      await sheet.getByText('Nothing is recorded while the timer is paused.').waitFor();
      await sheet.getByText(/^Team leads\. Your organization can make an engineer a team lead\./).waitFor();
      assert.equal(await sheet.getByText(/This replaces your connection/).count(), 0);
      await eventually(() => page.evaluate(() => document.activeElement?.textContent), 'Cancel');
      assert.deepEqual(await overflowingBoxes(page, POPOVER_COLUMN), []);

      await setReply(page, 'agent_status', ok(status()));
      await button(page, 'Connect').click();
      assert.deepEqual(await waitForCalls(page, 'confirm_enrollment', 1), [
        { link: LINK, fingerprintHex: PREVIEW.fingerprintHex },
      ]);
      await page.getByRole('heading', { level: 1, name: 'Acme' }).waitFor();
      await button(page, 'Start Timer').waitFor();
    },
  },
  ...[
    ['preview_enrollment', 'This invitation link has expired.'],
    ['confirm_enrollment', 'The organization key did not match.'],
  ].map(([cmd, message]) => ({
    name: `connection: a failed ${cmd} shows the form again with the message under the link field`,
    /** @param {import('./harness.mjs').Sites} sites */
    async run({ production }) {
      const page = await openNew(production, { [/** @type {string} */ (cmd)]: fail(message) });
      await linkField(page).fill(LINK);
      await button(page, 'Continue').click();
      if (cmd === 'confirm_enrollment') {
        await button(page, 'Connect').click();
      }
      await seeAlert(page, /** @type {string} */ (message));
      await linkField(page).waitFor();
      assert.equal(await review(page).count(), 0);
    },
  })),
  {
    name: 'connection: Cancel leaves the review for the form',
    async run({ production }) {
      const page = await openNew(production);
      await linkField(page).fill(LINK);
      await button(page, 'Continue').click();
      await review(page).waitFor();
      await button(page, 'Cancel').click();
      await linkField(page).waitFor();
      assert.deepEqual(await argsOf(page, 'confirm_enrollment'), []);
    },
  },
  {
    name: 'connection: a pending link is reviewed when the popover opens, and a deep link on the event',
    async run({ production }) {
      const page = await openNew(production, { take_pending_link: ok(LINK) });
      await review(page).waitFor();
      assert.deepEqual(await argsOf(page, 'preview_enrollment'), [{ link: LINK }]);
      await setReply(page, 'take_pending_link', ok(null));
      await button(page, 'Cancel').click();
      const other = `${LINK.slice(0, -1)}f`;
      assert.equal(await emitEvent(page, 'enrollment-link', other), 1);
      await review(page).waitFor();
      assert.deepEqual((await argsOf(page, 'preview_enrollment')).at(-1), { link: other });
      assert.equal(
        (await argsOf(page, 'take_pending_link')).length,
        2,
        "the event's link is taken from the back end too",
      );
    },
  },
  {
    name: 'connection: a link while enrolled names what it replaces; when it fails the status panel is back without its message',
    async run({ production }) {
      const { page } = await production.open('', {
        replies: popoverReplies(
          {},
          { preview_enrollment: ok(PREVIEW), confirm_enrollment: fail('The server refused the link.') },
        ),
      });
      await page.locator('.status-panel').waitFor();
      await emitEvent(page, 'enrollment-link', LINK);
      const sheet = review(page);
      await sheet
        .getByText(
          'This replaces your connection to Acme on time.acme.example. Time already on this computer for it is removed.',
        )
        .waitFor();
      await button(page, 'Connect').click();
      await waitForCalls(page, 'confirm_enrollment', 1);
      await sheet.waitFor({ state: 'detached' });
      await page.locator('.status-panel').waitFor();
      assert.equal(await page.getByText('The server refused the link.').count(), 0);
      assert.equal(await page.getByRole('alert').count(), 0);

      // A preview that fails leaves the status panel as it was.
      await setReply(page, 'preview_enrollment', fail('The invitation has expired.'));
      await emitEvent(page, 'enrollment-link', LINK);
      await waitForCalls(page, 'preview_enrollment', 2);
      await page.evaluate(() => new Promise((done) => setTimeout(done)));
      await page.locator('.status-panel').waitFor();
      assert.equal(await page.getByText('The invitation has expired.').count(), 0);
      assert.equal(await page.getByRole('alert').count(), 0);
    },
  },
  {
    name: 'connection: a 20-character organization and a 60-character member name fit the review sheet',
    async run({ production }) {
      const page = await openNew(production, {
        take_pending_link: ok(LINK),
        preview_enrollment: ok({
          ...PREVIEW,
          organizationName: 'Nordwind Logistik AG',
          memberName: 'Maximiliane Alexandra Konstantinopoulou-Wittelsbacher Junior',
          serverHost: 'zeiterfassung.nordwind-logistik.example',
          fingerprint: '3F9A 0C21 77E4 B5D8 19AF 6C02 E4D1 88B3',
        }),
      });
      await page.getByRole('dialog', { name: 'Connect to Nordwind Logistik AG?' }).waitFor();
      assert.deepEqual(await page.locator('.fingerprint-line').allTextContents(), [
        '3F9A 0C21 77E4 B5D8',
        '19AF 6C02 E4D1 88B3',
      ]);
      assert.deepEqual(await overflowingBoxes(page, POPOVER_COLUMN), []);
    },
  },
];

const ACCOUNT = { memberId: 'm1', displayName: 'Ada Lovelace', role: 'owner', server: 'https://time.acme.example' };

/** @type {BrowserTest[]} */
const owner = [
  {
    name: 'connection: a signed-in desk session shows the account line and Open Team instead of the form',
    async run({ production }) {
      const page = await openNew(production, {
        desk_account: ok(ACCOUNT),
        open_owner_window: fail('The owner window could not open.'),
      });
      await page.getByText('Ada Lovelace · Owner', { exact: true }).waitFor();
      assert.equal(await linkField(page).count(), 0);
      await button(page, 'Open Team').click();
      await seeAlert(page, 'The owner window could not open.');
      // The entry's error outlives a later successful read.
      await page.evaluate(() => window.dispatchEvent(new Event('focus')));
      await waitForCalls(page, 'desk_account', 2);
      await seeAlert(page, 'The owner window could not open.');
    },
  },
  {
    name: 'connection: the sign-in form trims server and email, keeps the password as typed, and signs in',
    async run({ production }) {
      const page = await openNew(production, { desk_sign_in: fail('Wrong email or password.') });
      await button(page, 'Sign in to manage your team').click();
      await page.getByRole('heading', { name: 'Sign in to manage your team' }).waitFor();
      await page.getByText('Are you an engineer?').waitFor();
      await page
        .getByText("Engineers don't sign in. Open the invite link your owner sent you to connect this computer.")
        .waitFor();
      const signIn = button(page, 'Sign In');
      assert.equal(await page.getByRole('textbox', { name: 'Server' }).getAttribute('placeholder'), 'https://');
      await page.getByRole('textbox', { name: 'Server' }).fill(' https://time.acme.example ');
      await page.getByRole('textbox', { name: 'Email' }).fill(' ada@acme.example ');
      assert.equal(await signIn.isDisabled(), true, 'a password is needed');
      await page.getByLabel('Password').fill(' secret ');
      await signIn.click();
      await seeAlert(page, 'Wrong email or password.');
      assert.deepEqual(await argsOf(page, 'desk_sign_in'), [
        { server: 'https://time.acme.example', email: 'ada@acme.example', password: ' secret ' },
      ]);
      assert.equal(await signIn.isDisabled(), false);
      await setReply(page, 'desk_sign_in', ok({ ...ACCOUNT, role: 'admin' }));
      await signIn.click();
      await page.getByText('Ada Lovelace · Admin', { exact: true }).waitFor();
    },
  },
  {
    name: 'connection: focusing the popover closes an open sign-in form and drops what was typed',
    async run({ production }) {
      const page = await openNew(production);
      await button(page, 'Sign in to manage your team').click();
      await page.getByRole('textbox', { name: 'Email' }).fill('ada@acme.example');
      await page.evaluate(() => window.dispatchEvent(new Event('focus')));
      await linkField(page).waitFor();
      await button(page, 'Sign in to manage your team').click();
      assert.equal(await page.getByRole('textbox', { name: 'Email' }).inputValue(), '');
      await button(page, 'Back').click();
      await linkField(page).waitFor();
    },
  },
  {
    name: 'connection: the entry shows nothing until the account read answers, then the screen it names',
    async run({ production }) {
      const held = await openNew(production, { desk_account: 'hold' });
      await waitForCalls(held, 'desk_account', 1);
      // The answer is handled in microtasks, all run before the next task.
      await held.evaluate(() => new Promise((done) => setTimeout(done)));
      assert.equal(await held.locator('.window-content > *').count(), 0, 'nothing while the read is out');
      assert.deepEqual(await argsOf(held, 'fit_window_height'), [], 'no height for an empty popover');
      await releaseReply(held, 'desk_account', ok(null));
      await linkField(held).waitFor();
      await button(held, 'Sign in to manage your team').waitFor();

      const signedIn = await openNew(production, { desk_account: 'hold' });
      await waitForCalls(signedIn, 'desk_account', 1);
      await signedIn.evaluate(() => new Promise((done) => setTimeout(done)));
      assert.equal(await linkField(signedIn).count(), 0);
      await releaseReply(signedIn, 'desk_account', ok(ACCOUNT));
      await signedIn.getByText('Ada Lovelace · Owner', { exact: true }).waitFor();
      assert.equal(await linkField(signedIn).count(), 0);
    },
  },
  {
    name: 'connection: a sign-in form opened after the popover was focused stays open when that focus read answers',
    async run({ production }) {
      // As when the click that opens the form is the one that focuses the
      // popover: the focus comes first, its read answers after the click.
      const page = await openNew(production, { desk_account: 'hold' });
      await waitForCalls(page, 'desk_account', 1);
      await releaseReply(page, 'desk_account', ok(null));
      await page.evaluate(() => window.dispatchEvent(new Event('focus')));
      await waitForCalls(page, 'desk_account', 2);
      await button(page, 'Sign in to manage your team').click();
      await page.getByRole('textbox', { name: 'Email' }).fill('ada@acme.example');
      await releaseReply(page, 'desk_account', ok(null));
      await page.evaluate(() => new Promise((done) => setTimeout(done)));
      await page.getByRole('heading', { name: 'Sign in to manage your team' }).waitFor();
      assert.equal(await page.getByRole('textbox', { name: 'Email' }).inputValue(), 'ada@acme.example');
    },
  },
  {
    name: 'connection: a failed account read shows its message with the signed-out screen',
    async run({ production }) {
      const page = await openNew(production, { desk_account: fail('The desk session could not be read.') });
      await seeAlert(page, 'The desk session could not be read.');
      await linkField(page).waitFor();
    },
  },
];

/** @type {[string, string, string, boolean][]} */
const BLOCKING = [
  [
    'database_unreadable',
    'Vostrel Halyx cannot read its data',
    'The file that holds your time and encrypted screenshots on this computer is damaged. The timer is off and nothing was deleted.',
    false,
  ],
  [
    'database_unavailable',
    'Vostrel Halyx cannot open its data',
    'Check that the disk has free space and that you can write to your user folder. The timer is off and nothing was deleted.',
    true,
  ],
  [
    'enrollment_invalid',
    'The saved connection is damaged',
    'Vostrel Halyx cannot tell which organization this computer belongs to. The timer is off and nothing was deleted.',
    false,
  ],
  [
    'server_not_allowed',
    'The saved server is not secure',
    'This computer was connected to a server without https, which this version does not accept. The timer is off and nothing was deleted.',
    false,
  ],
  [
    'queue_without_organization',
    'Saved work has no organization',
    'This computer has time or screenshots, but the connection they belong to is gone. Vostrel Halyx will not send them anywhere. The timer is off and nothing was deleted.',
    false,
  ],
  [
    'credential_missing',
    'The sign-in for this computer is missing',
    'The system keychain no longer has it, so Vostrel Halyx cannot upload. The timer is off and nothing was deleted.',
    false,
  ],
];

/** @type {BrowserTest[]} */
const recovery = [
  ...BLOCKING.map(([stateProblem, title, body, retries]) => ({
    name: `recovery: "${stateProblem}" shows "${title}" alone, with ${retries ? 'Try Again' : 'Reconnect…'}`,
    /** @param {import('./harness.mjs').Sites} sites */
    async run({ production }) {
      const { page } = await production.open('', {
        replies: popoverReplies(
          { status: { stateProblem } },
          { take_pending_link: ok(LINK), preview_enrollment: ok(PREVIEW) },
        ),
      });
      await page.getByRole('heading', { level: 1, name: title }).waitFor();
      assert.equal(await page.getByRole('alert').textContent(), body);
      assert.equal(await button(page, retries ? 'Try Again' : 'Reconnect…').count(), 1);
      assert.equal(await button(page, retries ? 'Reconnect…' : 'Try Again').count(), 0);
      await button(page, 'Quit Vostrel Halyx').waitFor();
      // Everything else is hidden, an enrollment review under way included.
      assert.equal(await page.locator('.status-panel, [role=dialog], #invitation-link').count(), 0);
      assert.deepEqual(await overflowingBoxes(page, POPOVER_COLUMN), []);
    },
  })),
  {
    name: 'recovery: a damaged store is set aside after the confirm sheet, and the enrollment form follows',
    async run({ production }) {
      const { page } = await production.open('', {
        replies: popoverReplies(
          { status: { stateProblem: 'database_unreadable' } },
          { set_aside_local_state: fail('The file could not be moved.') },
        ),
      });
      await button(page, 'Reconnect…').click();
      const sheet = page.getByRole('dialog', { name: 'Reconnect this computer?' });
      await sheet
        .getByText(
          'You need a new invitation link. Vostrel Halyx moves the old data aside on this computer and starts with no connection.',
        )
        .waitFor();
      await sheet
        .getByText(
          'Time and screenshots that were not uploaded stay in that copy and will not be uploaded. If an older copy exists, this one replaces it.',
        )
        .waitFor();
      await eventually(() => page.evaluate(() => document.activeElement?.textContent), 'Cancel');
      await button(page, 'Cancel').click();
      await button(page, 'Reconnect…').click();
      await sheet.getByRole('button', { name: 'Reconnect', exact: true }).click();
      await seeAlert(page, 'The file could not be moved.');
      await waitForCalls(page, 'agent_status', 2);

      await setReply(page, 'set_aside_local_state', ok(null));
      await setReply(page, 'agent_status', ok(NOT_ENROLLED));
      await sheet.getByRole('button', { name: 'Reconnect', exact: true }).click();
      await linkField(page).waitFor();
      assert.equal((await argsOf(page, 'set_aside_local_state')).length, 2);
    },
  },
  {
    name: 'recovery: Try Again shows its failure above the button and reads the status again either way',
    async run({ production }) {
      const { page } = await production.open('', {
        replies: popoverReplies(
          { status: { stateProblem: 'database_unavailable' } },
          { retry_local_state: fail('The disk is full.') },
        ),
      });
      await button(page, 'Try Again').click();
      await seeAlert(page, 'The disk is full.');
      await waitForCalls(page, 'agent_status', 2);
      await setReply(page, 'retry_local_state', ok(null));
      await setReply(page, 'agent_status', ok(status()));
      await button(page, 'Try Again').click();
      await page.locator('.status-panel').waitFor();
    },
  },
  {
    name: 'recovery: Quit Vostrel Halyx quits',
    async run({ production }) {
      const { page } = await production.open('', {
        replies: popoverReplies({ status: { stateProblem: 'credential_missing' } }),
      });
      await button(page, 'Quit Vostrel Halyx').click();
      assert.deepEqual(await waitForCalls(page, 'quit_app', 1), [{}]);
    },
  },
];

/**
 * @type {[label: string, replies: Record<string, import('./mockShell.mjs').MockReply>, steps: (page: Page) => Promise<void>, busy: string, alsoDisabled: string | null][]}
 */
const BUSY = [
  [
    'Connect',
    {
      agent_status: ok(NOT_ENROLLED),
      take_pending_link: ok(LINK),
      preview_enrollment: ok(PREVIEW),
      confirm_enrollment: 'hold',
    },
    async (page) => button(page, 'Connect').click(),
    'Connecting…',
    'Cancel',
  ],
  [
    'Sign In',
    { agent_status: ok(NOT_ENROLLED), desk_sign_in: 'hold' },
    async (page) => {
      await button(page, 'Sign in to manage your team').click();
      await page.getByRole('textbox', { name: 'Server' }).fill('https://time.acme.example');
      await page.getByRole('textbox', { name: 'Email' }).fill('ada@acme.example');
      await page.getByLabel('Password').fill('pw');
      await button(page, 'Sign In').click();
    },
    'Signing in…',
    'Back',
  ],
  [
    'Try Again',
    { agent_status: ok(status({ stateProblem: 'database_unavailable' })), retry_local_state: 'hold' },
    async (page) => button(page, 'Try Again').click(),
    'Trying…',
    null,
  ],
  [
    'Reconnect',
    { agent_status: ok(status({ stateProblem: 'enrollment_invalid' })), set_aside_local_state: 'hold' },
    async (page) => {
      await button(page, 'Reconnect…').click();
      await button(page, 'Reconnect').click();
    },
    'Reconnecting…',
    'Cancel',
  ],
];

/** @type {BrowserTest[]} */
const busy = BUSY.map(([label, replies, steps, busyLabel, alsoDisabled]) => ({
  name: `connection: while ${label} is out its button reads "${busyLabel}"${alsoDisabled === null ? '' : ` and ${alsoDisabled} waits`}`,
  async run({ production }) {
    const { page } = await production.open('', { replies: popoverReplies({}, replies) });
    await steps(page);
    assert.equal(await button(page, busyLabel).isDisabled(), true);
    if (alsoDisabled !== null) {
      assert.equal(await button(page, alsoDisabled).isDisabled(), true);
    }
  },
}));

/** @type {BrowserTest[]} */
export const connectionTests = [...enrollment, ...owner, ...recovery, ...busy];
