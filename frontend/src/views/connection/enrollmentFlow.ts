import { useEffect, useRef, useState } from 'preact/hooks';
import { agentApi } from '../../api/agent.ts';
import { onEnrollmentLink, subscription } from '../../api/events.ts';
import type { EnrollmentPreview } from '../../api/records.ts';
import { errorText } from '../../presentation.ts';

// Connecting this computer to an organization: a link is checked with the
// server, the member reviews what it names, and only then is it confirmed.

export type EnrollmentFlow =
  | { readonly step: 'idle'; readonly error: string | null }
  | { readonly step: 'checking'; readonly link: string }
  | { readonly step: 'review'; readonly link: string; readonly preview: EnrollmentPreview }
  | { readonly step: 'connecting'; readonly link: string; readonly preview: EnrollmentPreview }
  | { readonly step: 'done' };

export interface EnrollmentFlowControl {
  readonly flow: EnrollmentFlow;
  readonly review: (link: string) => void;
  readonly connect: () => void;
  readonly cancel: () => void;
}

/**
 * The flow lives as long as the popover's page. A link left by a deep link is
 * taken when the view is shown; every later one arrives as "enrollment-link".
 */
export function useEnrollmentFlow(refresh: () => void): EnrollmentFlowControl {
  const [flow, setFlow] = useState<EnrollmentFlow>({ step: 'idle', error: null });
  // Each review supersedes the one before: a late answer for an older link is dropped.
  const latest = useRef(0);
  const current = useRef(flow);
  current.current = flow;

  const review = (link: string): void => {
    const attempt = ++latest.current;
    setFlow({ step: 'checking', link });
    agentApi.previewEnrollment(link).then(
      (preview) => attempt === latest.current && setFlow({ step: 'review', link, preview }),
      (thrown: unknown) => attempt === latest.current && setFlow({ step: 'idle', error: errorText(thrown) }),
    );
  };

  const connect = (): void => {
    const reviewed = current.current;
    if (reviewed.step !== 'review') {
      return;
    }
    const attempt = ++latest.current;
    setFlow({ step: 'connecting', link: reviewed.link, preview: reviewed.preview });
    agentApi.confirmEnrollment(reviewed.link, reviewed.preview.fingerprintHex).then(
      () => {
        if (attempt === latest.current) {
          setFlow({ step: 'done' });
          refresh();
        }
      },
      (thrown: unknown) => attempt === latest.current && setFlow({ step: 'idle', error: errorText(thrown) }),
    );
  };

  const cancel = (): void => {
    latest.current += 1;
    setFlow({ step: 'idle', error: null });
  };

  useEffect(() => {
    agentApi.takePendingLink().then(
      (link) => link !== null && review(link),
      () => undefined,
    );
    const links = subscription(() =>
      onEnrollmentLink((link) => {
        // The back end keeps the link until it is taken; the event already carries it.
        agentApi.takePendingLink().catch(() => undefined);
        review(link);
      }),
    );
    return () => links.stop();
  }, []);

  return { flow, review, connect, cancel };
}
