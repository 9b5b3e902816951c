import '../windows.css';
import { useEffect, useState } from 'preact/hooks';
import { deskApi } from '../api/desk.ts';
import { onOwnerLock, subscription } from '../api/events.ts';
import type { DeskAccount } from '../api/records.ts';
import { BrandMark } from '../components/BrandMark.tsx';
import { Alert } from '../components/parts.tsx';
import { errorText } from '../presentation.ts';
import { AuditTab } from './owner/AuditTab.tsx';
import { DayTab } from './owner/DayTab.tsx';
import { keyStore } from './owner/keyStore.ts';
import { ROLE_TEXTS } from './owner/ownerTexts.ts';
import { TeamTab } from './owner/TeamTab.tsx';

// The owner window: the team, one member's day and the audit log, read
// through the agent from the organization's server.

type OwnerTab =
  | { readonly kind: 'team' }
  | { readonly kind: 'day'; readonly memberId: string; readonly name: string }
  | { readonly kind: 'audit' };

/** Input keeps the key; a page that goes away, an "owner-lock" and the view's end lock it. */
function useKeyGuard(): void {
  useEffect(() => {
    const touch = (): void => keyStore.touch();
    const lock = (): void => keyStore.lock();
    const inputs = ['pointerdown', 'keydown', 'wheel'] as const;
    inputs.forEach((name) => window.addEventListener(name, touch, { capture: true, passive: true }));
    window.addEventListener('pagehide', lock);
    const events = subscription(() => onOwnerLock(lock));
    return () => {
      inputs.forEach((name) => window.removeEventListener(name, touch, { capture: true }));
      window.removeEventListener('pagehide', lock);
      events.stop();
      lock();
    };
  }, []);
}

export function OwnerView() {
  useKeyGuard();
  const [account, setAccount] = useState<DeskAccount | null>(null);
  const [tab, setTab] = useState<OwnerTab>({ kind: 'team' });
  const [windowError, setWindowError] = useState<string | null>(null);

  useEffect(() => {
    deskApi.account().then(setAccount, (thrown: unknown) => setWindowError(errorText(thrown)));
  }, []);

  const act = (action: () => Promise<unknown>) => (): void => {
    setWindowError(null);
    action().catch((thrown: unknown) => setWindowError(errorText(thrown)));
  };

  return (
    <>
      <header class="plan-bar">
        <BrandMark />
        <nav class="line" aria-label="Vostrel Halyx">
          <button
            type="button"
            class="plan-tab"
            aria-current={tab.kind === 'audit' ? undefined : 'page'}
            onClick={() => setTab({ kind: 'team' })}
          >
            Team
          </button>
          <button
            type="button"
            class="plan-tab"
            aria-current={tab.kind === 'audit' ? 'page' : undefined}
            onClick={() => setTab({ kind: 'audit' })}
          >
            Audit Log
          </button>
        </nav>
        <div class="line">
          <button type="button" class="button" onClick={act(deskApi.openWebPanel)}>
            Web Panel
          </button>
          {account === null ? null : (
            <span class="account-line">
              {account.displayName} · {ROLE_TEXTS[account.role]}
            </span>
          )}
          <button
            type="button"
            class="button"
            onClick={act(() => {
              keyStore.lock();
              return deskApi.signOut();
            })}
          >
            Sign Out
          </button>
        </div>
      </header>
      <main class="plan-main stack">
        <Alert text={windowError} />
        {account === null ? null : tab.kind === 'team' ? (
          <TeamTab onMember={(memberId, name) => setTab({ kind: 'day', memberId, name })} />
        ) : tab.kind === 'day' ? (
          <DayTab
            memberId={tab.memberId}
            name={tab.name}
            owner={account.role === 'owner'}
            onBack={() => setTab({ kind: 'team' })}
          />
        ) : (
          <AuditTab />
        )}
      </main>
    </>
  );
}
