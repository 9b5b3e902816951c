import type { ComponentChildren } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { deskApi } from '../../api/desk.ts';
import type { DeskAccount } from '../../api/records.ts';
import { Alert, TextField } from '../../components/parts.tsx';
import { errorText } from '../../presentation.ts';

// The owner's or admin's way into the owner window, on a computer that is not
// enrolled. Engineers connect with an invitation link instead.

type Screen =
  | { readonly kind: 'loading' }
  | { readonly kind: 'signed-out'; readonly signingIn: boolean }
  | { readonly kind: 'signed-in'; readonly account: DeskAccount };

const ROLE_LABELS: Readonly<Record<DeskAccount['role'], string>> = {
  owner: 'Owner',
  admin: 'Admin',
  engineer: 'Engineer',
};

/** `children` is the enrollment form, shown on the signed-out screen. */
export function OwnerEntry({ children }: { readonly children: ComponentChildren }) {
  // Nothing shows until the first read answers: the enrollment form of a
  // signed-out screen would be wrong for an owner who is signed in.
  const [screen, setScreen] = useState<Screen>({ kind: 'loading' });
  // Kept across reads: only a new entry starts without it.
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    // Focusing the popover closes an open sign-in form at once, and no answer
    // closes one: a form opened after the focus, as by the very click that
    // focused the popover, or before an earlier read answered, stays open.
    const readAccount = (): void => {
      const signedOut = (shown: Screen): Screen =>
        shown.kind === 'signed-out' ? shown : { kind: 'signed-out', signingIn: false };
      deskApi.account().then(
        (account) => setScreen((shown) => (account === null ? signedOut(shown) : { kind: 'signed-in', account })),
        (thrown: unknown) => {
          setError(errorText(thrown));
          setScreen(signedOut);
        },
      );
    };
    const onFocus = (): void => {
      setScreen((shown) => (shown.kind === 'signed-out' ? { kind: 'signed-out', signingIn: false } : shown));
      readAccount();
    };
    readAccount();
    window.addEventListener('focus', onFocus);
    return () => window.removeEventListener('focus', onFocus);
  }, []);

  switch (screen.kind) {
    case 'loading':
      return null;
    case 'signed-in':
      return (
        <section class="sheet owner-entry">
          <p class="account-line">
            {screen.account.displayName} · {ROLE_LABELS[screen.account.role]}
          </p>
          <button
            type="button"
            class="button button-strong"
            onClick={() => {
              deskApi.openWindow().catch((thrown: unknown) => setError(errorText(thrown)));
            }}
          >
            Open Team
          </button>
          <Alert text={error} />
        </section>
      );
    case 'signed-out':
      if (screen.signingIn) {
        return (
          <SignInForm
            onBack={() => setScreen({ kind: 'signed-out', signingIn: false })}
            onSignedIn={(account) => setScreen({ kind: 'signed-in', account })}
          />
        );
      }
      return (
        <div class="sheet owner-entry">
          {children}
          <Alert text={error} />
          <button type="button" class="button" onClick={() => setScreen({ kind: 'signed-out', signingIn: true })}>
            Sign in to manage your team
          </button>
        </div>
      );
  }
}

interface SignInProps {
  readonly onBack: () => void;
  readonly onSignedIn: (account: DeskAccount) => void;
}

function SignInForm({ onBack, onSignedIn }: SignInProps) {
  const [server, setServer] = useState('');
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const shown = useRef(true);
  useEffect(
    () => () => {
      shown.current = false;
    },
    [],
  );
  const ready = server.trim() !== '' && email.trim() !== '' && password !== '';

  const submit = (event: Event): void => {
    event.preventDefault();
    if (busy || !ready) {
      return;
    }
    setBusy(true);
    setError(null);
    deskApi.signIn(server.trim(), email.trim(), password).then(
      (account) => {
        if (shown.current) {
          setPassword('');
          setBusy(false);
          onSignedIn(account);
        }
      },
      (thrown: unknown) => {
        if (shown.current) {
          setError(errorText(thrown));
          setBusy(false);
        }
      },
    );
  };

  return (
    <form class="sheet" onSubmit={submit}>
      <h1 class="sheet-title">Sign in to manage your team</h1>
      <TextField
        id="sign-in-server"
        label="Server"
        type="url"
        autoComplete="url"
        placeholder="https://"
        value={server}
        onInput={setServer}
      />
      <TextField
        id="sign-in-email"
        label="Email"
        type="email"
        autoComplete="username"
        value={email}
        onInput={setEmail}
      />
      <TextField
        id="sign-in-password"
        label="Password"
        type="password"
        autoComplete="current-password"
        value={password}
        onInput={setPassword}
      />
      <Alert text={error} />
      <div class="callout">
        <p class="headline-small">Are you an engineer?</p>
        <p>Engineers don't sign in. Open the invite link your owner sent you to connect this computer.</p>
      </div>
      <div class="footer">
        <button type="button" class="button" disabled={busy} onClick={onBack}>
          Back
        </button>
        <button type="submit" class="button button-primary" disabled={busy || !ready}>
          {busy ? 'Signing in…' : 'Sign In'}
        </button>
      </div>
    </form>
  );
}
