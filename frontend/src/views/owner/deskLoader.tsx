import type { ComponentChildren } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import { Alert } from '../../components/parts.tsx';
import { errorText } from '../../presentation.ts';

// How every section of the owner window reads the server. A change of inputs
// shows loading again; a refresh period reloads quietly. Overlapping loads
// apply in the order they finish.

export type DeskState<T> =
  | { readonly kind: 'loading' }
  | { readonly kind: 'ready'; readonly data: T; readonly at: number }
  | { readonly kind: 'error'; readonly message: string };

export interface DeskLoader<T> {
  readonly state: DeskState<T>;
  readonly retry: () => void;
}

export function useDeskLoader<T>(
  read: () => Promise<T>,
  inputs: readonly unknown[],
  refreshMs?: number,
): DeskLoader<T> {
  const [state, setState] = useState<DeskState<T>>({ kind: 'loading' });
  const [attempt, setAttempt] = useState(0);
  useEffect(() => {
    let shown = true;
    const load = (): void => {
      read().then(
        (data) => shown && setState({ kind: 'ready', data, at: Date.now() }),
        (thrown: unknown) => shown && setState({ kind: 'error', message: errorText(thrown) }),
      );
    };
    setState({ kind: 'loading' });
    load();
    const timer = refreshMs === undefined ? undefined : setInterval(load, refreshMs);
    return () => {
      shown = false;
      clearInterval(timer);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- The caller names what its read depends on in `inputs`.
  }, [...inputs, attempt]);
  return { state, retry: () => setAttempt((current) => current + 1) };
}

/** A section's loaded data, or its failure with Try Again; loading shows nothing. */
export function DeskSection<T>({
  loader,
  children,
}: {
  loader: DeskLoader<T>;
  children: (data: T, at: number) => ComponentChildren;
}) {
  const { state } = loader;
  if (state.kind === 'loading') {
    return null;
  }
  if (state.kind === 'error') {
    return (
      <div class="retry">
        <Alert text={state.message} />
        <button type="button" class="button" onClick={loader.retry}>
          Try Again
        </button>
      </div>
    );
  }
  return <>{children(state.data, state.at)}</>;
}
