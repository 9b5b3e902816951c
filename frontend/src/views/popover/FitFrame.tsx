import type { ComponentChildren } from 'preact';
import { useEffect, useRef } from 'preact/hooks';
import { agentApi } from '../../api/agent.ts';
import { facesAreSettled, facesSettled } from '../../faces.ts';

// The popover never scrolls: the back end sizes its window to this frame's
// content, which reports its height whenever anything inside it changes.

export function FitFrame({
  busy = false,
  children,
}: {
  readonly busy?: boolean;
  readonly children?: ComponentChildren;
}) {
  const content = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const element = content.current;
    if (element === null) {
      return undefined;
    }
    let accepted: number | null = null;
    let inFlight: number | null = null;
    let sent = 0;
    let mounted = true;

    const check = (): void => {
      // A height measured in the fallback face would map the window at a
      // size it leaves as soon as the page's own faces are in.
      if (!mounted || !facesAreSettled()) {
        return;
      }
      if (element.childElementCount === 0) {
        return;
      }
      const height = Math.ceil(element.getBoundingClientRect().height);
      if (height === (inFlight ?? accepted)) {
        return;
      }
      const request = ++sent;
      inFlight = height;
      agentApi.fitWindowHeight(height).then(
        () => {
          if (request === sent) {
            accepted = height;
            inFlight = null;
          }
        },
        () => {
          // Forgotten, so that the next change sends again even at the same height.
          accepted = null;
          if (request === sent) {
            inFlight = null;
          }
        },
      );
    };

    const sizes = new ResizeObserver(check);
    sizes.observe(element);
    const changes = new MutationObserver(check);
    changes.observe(element, { subtree: true, childList: true, attributes: true, characterData: true });
    void facesSettled.then(check);
    check();
    return () => {
      mounted = false;
      sizes.disconnect();
      changes.disconnect();
    };
  }, []);

  return (
    <main class="window">
      <div class="window-content" ref={content} aria-busy={busy ? 'true' : undefined}>
        {children}
      </div>
    </main>
  );
}
