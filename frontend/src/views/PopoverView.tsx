import { useRef } from 'preact/hooks';
import { liveTodaySeconds, StatusFeed, useFeed } from '../api/feeds.ts';
import { Alert } from '../components/parts.tsx';
import { EnrollmentForm } from './connection/EnrollmentForm.tsx';
import { EnrollmentReview } from './connection/EnrollmentReview.tsx';
import { useEnrollmentFlow } from './connection/enrollmentFlow.ts';
import { OwnerEntry } from './connection/OwnerEntry.tsx';
import { RecoverySheet } from './connection/RecoverySheet.tsx';
import { isBlocking } from './connection/stateProblems.ts';
import { FitFrame } from './popover/FitFrame.tsx';
import { shownTotal, type KeptTotal } from './popover/keptTotal.ts';
import { usePomodoroPoll } from './popover/pomodoroPoll.ts';
import { StatusPanel } from './popover/StatusPanel.tsx';

// The tray popover: the connection screens for a computer that is not
// enrolled, the recovery sheet when the local state is unusable, and
// otherwise the member's control panel.

export function PopoverView() {
  const feed = useFeed(() => new StatusFeed());
  const refresh = (): void => void feed.load();
  const enrollment = useEnrollmentFlow(refresh);
  const kept = useRef<KeptTotal | null>(null);
  const state = feed.state;
  const flow = enrollment.flow;

  usePomodoroPoll(state.kind === 'ready' && state.status.running ? state.status.startedAtMs : null);

  if (state.kind === 'ready' && isBlocking(state.status.stateProblem)) {
    return (
      <FitFrame>
        <RecoverySheet problem={state.status.stateProblem} refresh={refresh} />
      </FitFrame>
    );
  }
  if (flow.step === 'review' || flow.step === 'connecting') {
    const status = state.kind === 'ready' && state.status.enrolled ? state.status : null;
    return (
      <FitFrame>
        <EnrollmentReview
          preview={flow.preview}
          connecting={flow.step === 'connecting'}
          replaces={
            status === null
              ? null
              : { organizationName: status.organizationName ?? '', serverHost: status.serverHost ?? '' }
          }
          onCancel={enrollment.cancel}
          onConnect={enrollment.connect}
        />
      </FitFrame>
    );
  }
  if (state.kind === 'loading') {
    return <FitFrame busy />;
  }
  if (state.kind === 'error') {
    return (
      <FitFrame>
        <Alert text={state.message} />
      </FitFrame>
    );
  }

  const { status } = state;
  const enrolledPanel = status.enrolled && !status.deviceRevoked;
  // A revoked computer shows what it last knew, not counted on.
  const total = shownTotal(state, feed.now, kept.current, enrolledPanel);
  kept.current = total;
  const panel = (
    <StatusPanel
      status={status}
      totals={state.totals}
      todaySeconds={enrolledPanel ? liveTodaySeconds(status, state.fetchedAt, feed.now) : status.todaySeconds}
      shownTotal={total?.seconds ?? 0}
      now={feed.now}
      refresh={refresh}
    />
  );

  if (enrolledPanel) {
    return <FitFrame>{panel}</FitFrame>;
  }
  if (status.enrolled) {
    return (
      <FitFrame>
        {panel}
        <EnrollmentForm control={enrollment} />
      </FitFrame>
    );
  }
  return (
    <FitFrame>
      <OwnerEntry>
        <EnrollmentForm control={enrollment} />
      </OwnerEntry>
    </FitFrame>
  );
}
