import '../preview.css';
import { useEffect, useState } from 'preact/hooks';
import type { CapturePreview } from '../api/records.ts';
import { previewApi } from '../api/screenshots.ts';
import { Alert } from '../components/parts.tsx';
import { Icon } from '../components/Icon.tsx';
import { countdownText } from '../plan/arithmetic.ts';
import { clockTime, countText, errorText } from '../presentation.ts';

// The screenshot just taken, held for review before it is sent. The back end
// closes this window after a decision or when the review period ends.

type Loaded =
  | { readonly kind: 'loading' }
  | { readonly kind: 'none' }
  | { readonly kind: 'shown'; readonly preview: CapturePreview }
  | { readonly kind: 'failed'; readonly message: string };

/** The work minutes a discard removes: at least one, halves rounded up. */
export function coveredMinutes(preview: Pick<CapturePreview, 'capturedAtMs' | 'coversFromMs'>): number {
  return Math.max(1, Math.round((preview.capturedAtMs - preview.coversFromMs) / 60_000));
}

export function PreviewView() {
  const [loaded, setLoaded] = useState<Loaded>({ kind: 'loading' });
  const [now, setNow] = useState(Date.now);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    // Read once: a preview that the back end replaces later is not followed.
    previewApi.current().then(
      (preview) => setLoaded(preview === null ? { kind: 'none' } : { kind: 'shown', preview }),
      (thrown: unknown) => setLoaded({ kind: 'failed', message: errorText(thrown) }),
    );
    const clock = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(clock);
  }, []);

  if (loaded.kind === 'failed') {
    return (
      <main class="preview">
        <Alert text={loaded.message} />
      </main>
    );
  }
  if (loaded.kind !== 'shown') {
    return <main class="preview" aria-busy={loaded.kind === 'loading' ? 'true' : undefined} />;
  }

  const { preview } = loaded;
  const minutes = coveredMinutes(preview);
  const decide = (decision: (screenshotId: string) => Promise<unknown>) => (): void => {
    setBusy(true);
    setError(null);
    // A success stays busy: the back end is closing the window.
    decision(preview.screenshotId).catch((thrown: unknown) => {
      setError(errorText(thrown));
      setBusy(false);
    });
  };

  return (
    <main class="preview">
      <header class="preview-head">
        <h1 class="plan-title">Screenshot at {clockTime(preview.capturedAtMs)}</h1>
        <p class="plan-meta">
          {countText(preview.screens.length, 'screen', 'screens')} · covers {clockTime(preview.coversFromMs)} to{' '}
          {clockTime(preview.capturedAtMs)}
        </p>
      </header>
      <div class="preview-screens">
        {preview.screens.map((screen, index) => (
          <img key={index} class="preview-image" src={screen} alt={`Screen ${index + 1} preview`} />
        ))}
      </div>
      <div class="preview-send">
        <span class="plan-label">Sends in</span>
        <span class="plan-medium tabular" aria-live="off">
          {countdownText(preview.sendsAtMs - now)}
        </span>
        <span class="plan-spacer" />
        <span class="callout preview-lock">
          <Icon name="lock" size={16} />
          Encrypted for your owner
        </span>
      </div>
      <p class="callout">
        Discard removes this screenshot and the {countText(minutes, 'minute', 'minutes')} it covers from your work time.
        Your owner sees that one was discarded, not what it showed.
      </p>
      <Alert text={error} />
      <div class="preview-actions">
        <button type="button" class="button button-danger" disabled={busy} onClick={decide(previewApi.discard)}>
          Discard and Remove {minutes}m
        </button>
        <span class="plan-spacer" />
        <button type="button" class="button button-primary" disabled={busy} onClick={decide(previewApi.keep)}>
          Keep
        </button>
      </div>
    </main>
  );
}
