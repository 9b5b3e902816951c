import { useEffect, useRef, useState } from 'preact/hooks';
import type { KeyBundle, MemberDay, ScreenshotRef } from '../../api/deskRecords.ts';
import { deskApi } from '../../api/desk.ts';
import { Icon } from '../../components/Icon.tsx';
import { PlanDialog } from '../../components/PlanDialog.tsx';
import { Alert } from '../../components/parts.tsx';
import { clockTime, errorText } from '../../presentation.ts';
import { DeskSection, useDeskLoader } from './deskLoader.tsx';
import { keyStore } from './keyStore.ts';
import { dayBounds, fingerprintGroups } from './ownerTexts.ts';
import { wipe } from './sodium.ts';
import { KeyMismatchError, openSealed, unlockKey, WrongPassphraseError, type UnlockedKey } from './unlock.ts';

// A member's screenshots of a day. Only the owner sees them, only after
// unlocking, and only as thumbnails opened in this page.

export const WRONG_PASSPHRASE_TEXT = 'That passphrase does not open the screenshots. Check it and try again.';
export const KEY_MISMATCH_TEXT =
  'This key does not match your organization. Do not unlock, and check the key in the web panel.';

/** The unlocked key, following every lock and install. */
export function useUnlockedKey(): UnlockedKey | null {
  const [key, setKey] = useState(keyStore.key);
  useEffect(() => keyStore.subscribe(() => setKey(keyStore.key)), []);
  return key;
}

function Thumbnail({ shot, unlocked }: { readonly shot: ScreenshotRef; readonly unlocked: UnlockedKey | null }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [drawn, setDrawn] = useState(false);
  const time = clockTime(Date.parse(shot.captured_at));

  useEffect(() => {
    setFailure(null);
    setDrawn(false);
    if (unlocked === null) {
      return undefined;
    }
    let shown = true;
    const current = (): boolean => shown && keyStore.key === unlocked;
    void (async () => {
      let sealed: Uint8Array;
      try {
        sealed = await deskApi.thumbnail(shot.id);
      } catch (thrown) {
        if (current()) {
          setFailure(errorText(thrown));
        }
        return;
      }
      if (!current()) {
        return;
      }
      let plain: Uint8Array;
      try {
        plain = await openSealed(sealed, unlocked);
      } catch {
        if (current()) {
          setFailure('This screenshot could not be opened.');
        }
        return;
      }
      try {
        if (!current()) {
          return;
        }
        const bitmap = await createImageBitmap(new Blob([plain as Uint8Array<ArrayBuffer>], { type: 'image/jpeg' }));
        const target = canvas.current;
        if (current() && target !== null) {
          target.width = bitmap.width;
          target.height = bitmap.height;
          target.getContext('2d')?.drawImage(bitmap, 0, 0);
          setDrawn(true);
        }
        bitmap.close();
      } catch {
        if (current()) {
          setFailure('This screenshot could not be opened.');
        }
      } finally {
        wipe(plain);
      }
    })();
    return () => {
      shown = false;
      // The canvas may mount after the effect starts (a failure shown before clears
      // only on the next render), so the cleanup wipes whichever canvas holds pixels.
      // eslint-disable-next-line react-hooks/exhaustive-deps
      const target = canvas.current;
      if (target !== null) {
        target.getContext('2d')?.clearRect(0, 0, target.width, target.height);
        target.width = 0;
      }
    };
  }, [shot.id, unlocked]);

  return (
    <figure class="stack-tight" style={{ margin: 0 }}>
      <div class="thumb">
        {unlocked === null ? (
          <span role="img" aria-label="Locked screenshot">
            <Icon name="lock" />
          </span>
        ) : failure !== null ? (
          <p class="callout">{failure}</p>
        ) : (
          <canvas ref={canvas} width={0} role="img" aria-label={drawn ? `Screenshot at ${time}` : undefined} />
        )}
      </div>
      <figcaption class="plan-meta">{time}</figcaption>
    </figure>
  );
}

function UnlockDialog({ onClose }: { readonly onClose: () => void }) {
  const [bundle, setBundle] = useState<KeyBundle | null>(null);
  const [passphrase, setPassphrase] = useState('');
  const [working, setWorking] = useState(false);
  const [alert, setAlert] = useState<string | null>(null);

  useEffect(() => {
    deskApi.keyBundle().then(setBundle, (thrown: unknown) => setAlert(errorText(thrown)));
  }, []);

  const submit = (event: Event): void => {
    event.preventDefault();
    if (bundle === null || passphrase === '' || working) {
      return;
    }
    const generation = keyStore.generation;
    setAlert(null);
    setWorking(true);
    unlockKey(passphrase, bundle).then(
      (key) => {
        setPassphrase('');
        keyStore.install(key, generation);
        onClose();
      },
      (thrown: unknown) => {
        setWorking(false);
        setAlert(
          thrown instanceof WrongPassphraseError
            ? WRONG_PASSPHRASE_TEXT
            : thrown instanceof KeyMismatchError
              ? KEY_MISMATCH_TEXT
              : errorText(thrown),
        );
      },
    );
  };

  return (
    <PlanDialog
      title="Unlock screenshots"
      onClose={onClose}
      footer={
        <>
          <span class="plan-spacer" />
          <button type="button" class="button" onClick={onClose}>
            Cancel
          </button>
          <button
            type="submit"
            form="unlock-form"
            class="button button-primary"
            disabled={working || passphrase === '' || bundle === null}
          >
            {working ? 'Unlocking…' : 'Unlock'}
          </button>
        </>
      }
    >
      <p>Enter your screenshot passphrase. Screenshots are decrypted in this app, on this computer.</p>
      <form id="unlock-form" class="field" onSubmit={submit}>
        <label for="unlock-passphrase">Screenshot passphrase</label>
        <input
          id="unlock-passphrase"
          class="text-input"
          type="password"
          autoComplete="off"
          value={passphrase}
          onInput={(event) => setPassphrase(event.currentTarget.value)}
        />
      </form>
      <p class="callout">
        The key stays in memory only. It is cleared when you lock, close this window, sign out, quit, leave the app idle
        for 15 minutes, or your computer sleeps.
      </p>
      {bundle === null ? null : <p class="fingerprint">Fingerprint {fingerprintGroups(bundle.key_fingerprint)}</p>}
      <Alert text={alert} />
    </PlanDialog>
  );
}

interface SectionProps {
  readonly owner: boolean;
  readonly memberId: string;
  readonly day: string;
  readonly isToday: boolean;
  readonly counts: MemberDay['screenshots'];
}

function OwnerShots({ memberId, day }: Pick<SectionProps, 'memberId' | 'day'>) {
  const unlocked = useUnlockedKey();
  const { startMs, endMs } = dayBounds(day);
  const loader = useDeskLoader(() => deskApi.screenshots(memberId, startMs, endMs), [memberId, day]);
  return (
    <DeskSection loader={loader}>
      {(shots) => (
        <>
          <div class="thumbs">
            {shots.map((shot) => (
              <Thumbnail key={shot.id} shot={shot} unlocked={unlocked} />
            ))}
          </div>
          {unlocked === null && shots.length > 0 ? (
            <p class="callout line">
              <Icon name="lock" size={16} />
              Unlock screenshots to see them. They are decrypted only on this computer.
            </p>
          ) : null}
        </>
      )}
    </DeskSection>
  );
}

export function ScreenshotSection({ owner, memberId, day, isToday, counts }: SectionProps) {
  const unlocked = useUnlockedKey();
  const [unlocking, setUnlocking] = useState(false);
  const taken = isToday ? `${counts.taken} today` : `${counts.taken} taken`;
  const removed = Math.round((counts.discarded.seconds + counts.deleted.seconds) / 60);
  const removals = `${counts.discarded.count} discarded · ${counts.deleted.count} deleted · ${removed}m removed`;
  if (!owner) {
    return (
      <section class="stack-tight" aria-labelledby="shots-heading">
        <h2 id="shots-heading" class="headline">
          Screenshots
        </h2>
        <p class="plan-meta">
          {taken} · {removals}
        </p>
        <p class="callout">Only the owner can open screenshots. You see how many were taken, discarded or deleted.</p>
      </section>
    );
  }
  return (
    <section class="stack" aria-labelledby="shots-heading">
      <div class="line">
        <div class="stack-tight plan-spacer">
          <h2 id="shots-heading" class="headline">
            Screenshots
          </h2>
          <p class="plan-meta">{taken}</p>
          <p class="plan-meta">{removals}</p>
        </div>
        {unlocked === null ? (
          <button type="button" class="button button-primary" onClick={() => setUnlocking(true)}>
            Unlock Screenshots
          </button>
        ) : (
          <button type="button" class="button" onClick={() => keyStore.lock()}>
            Lock Screenshots
          </button>
        )}
      </div>
      <OwnerShots memberId={memberId} day={day} />
      {unlocking ? <UnlockDialog onClose={() => setUnlocking(false)} /> : null}
    </section>
  );
}
