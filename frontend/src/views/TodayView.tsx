import '../windows.css';
import { useEffect, useRef, useState } from 'preact/hooks';
import { agentApi } from '../api/agent.ts';
import { onTodayBreak, onTodayCloseRequested, subscription } from '../api/events.ts';
import { liveTodaySeconds, StatusFeed, TodayPlanFeed, useFeed } from '../api/feeds.ts';
import { planApi, type BreakKind } from '../api/plan.ts';
import type { Routine, TodayPlan } from '../api/records.ts';
import { BrandMark } from '../components/BrandMark.tsx';
import { Alert } from '../components/parts.tsx';
import { clockTime, errorText, shortDate } from '../presentation.ts';
import { TEAM_LEADS_TEXT } from './connection/EnrollmentReview.tsx';
import { cadenceText } from './popover/texts.ts';
import { RoutinesTab } from './today/RoutinesTab.tsx';
import { ScreenshotsTab } from './today/ScreenshotsTab.tsx';
import { TodayTab } from './today/TodayTab.tsx';
import { useUnsavedGuard } from './today/unsavedGuard.tsx';

// The member's planning window. The back end only ever hides it, so its
// state, timers and subscriptions live for the whole run of the agent.

export type TodayTabKey = 'today' | 'routines' | 'screenshots';

const TABS: readonly (readonly [TodayTabKey, string])[] = [
  ['today', 'Today'],
  ['routines', 'Routines'],
  ['screenshots', 'Screenshots'],
];

function initialBreakChoice(): BreakKind | null {
  const value = new URLSearchParams(window.location.search).get('break');
  return value === 'meal' || value === 'personal' ? value : null;
}

/**
 * Runs `shown` whenever the window comes back: the back end only hides and
 * shows it, which the page sees as its becoming visible and gaining focus.
 */
function useWhenShown(shown: () => void): void {
  const latest = useRef(shown);
  latest.current = shown;
  useEffect(() => {
    const onFocus = (): void => latest.current();
    const onVisible = (): void => {
      if (document.visibilityState === 'visible') {
        latest.current();
      }
    };
    window.addEventListener('focus', onFocus);
    document.addEventListener('visibilitychange', onVisible);
    return () => {
      window.removeEventListener('focus', onFocus);
      document.removeEventListener('visibilitychange', onVisible);
    };
  }, []);
}

/** The time of day, renewed at each whole minute, on focus and when the page shows again. */
function useMinuteClock(): number {
  const [now, setNow] = useState(Date.now);
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  const renew = (): void => {
    clearTimeout(timer.current);
    const moment = Date.now();
    setNow(moment);
    timer.current = setTimeout(renew, 60_000 - (moment % 60_000));
  };
  useEffect(() => {
    renew();
    return () => clearTimeout(timer.current);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- Starts the minute timer once; renew reads only refs and setters.
  }, []);
  useWhenShown(renew);
  return now;
}

interface PickerProps {
  readonly plan: TodayPlan;
  /** Raised whenever the stored routines may have changed, which asks for them again. */
  readonly asked: number;
  readonly reload: () => void;
  readonly onError: (message: string) => void;
}

function RoutinePicker({ plan, asked, reload, onError }: PickerProps) {
  const [routines, setRoutines] = useState<Routine[] | null>(null);
  const question = useRef(0);
  useEffect(() => {
    // Only the latest question's answer counts: an earlier one may be stale.
    const current = ++question.current;
    planApi.routines().then(
      (list) => current === question.current && setRoutines(list),
      (thrown: unknown) => current === question.current && onError(errorText(thrown)),
    );
    // eslint-disable-next-line react-hooks/exhaustive-deps -- Asks again only when `asked` is raised; a new onError needs no new question.
  }, [asked]);
  if (routines === null || routines.length === 0) {
    return null;
  }
  const value = plan.edited
    ? 'edited'
    : routines.some((routine) => routine.id === plan.routineId)
      ? (plan.routineId ?? '')
      : '';
  return (
    <select
      aria-label="Routine"
      class="text-input"
      value={value}
      onChange={(event) => {
        const routine = routines.find((entry) => entry.id === event.currentTarget.value);
        if (routine !== undefined) {
          planApi.applyRoutineToday(routine).then(reload, (thrown: unknown) => onError(errorText(thrown)));
        }
      }}
    >
      {value === '' ? <option value="">No routine</option> : null}
      {value === 'edited' ? (
        <option value="edited" disabled>
          Edited
        </option>
      ) : null}
      {routines.map((routine) => (
        <option key={routine.id} value={routine.id}>
          {routine.name}
        </option>
      ))}
    </select>
  );
}

function PrivacyNoticeBanner({ reload }: { reload: () => void }) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const accept = (): void => {
    setBusy(true);
    setError(null);
    planApi.acceptPrivacyNotice().then(
      () => {
        setBusy(false);
        reload();
      },
      (thrown: unknown) => {
        setBusy(false);
        setError(errorText(thrown));
      },
    );
  };
  return (
    <section class="panel" aria-labelledby="privacy-heading">
      <h2 id="privacy-heading" class="headline">
        We updated the privacy notice
      </h2>
      <p class="plan-meta">Version of December 14, 2026</p>
      <p class="callout">
        Vostrel Halyx lets you plan your day in blocks. Your owner and admins see your work blocks, that you are on a
        break right now, and one total of breaks for the day. Never what a break is for. Read what changed before you
        continue.
      </p>
      <p class="callout">{TEAM_LEADS_TEXT}</p>
      <p class="callout">Until you accept, your blocks stay on this computer and you can't delete sent screenshots.</p>
      <div>
        <button type="button" class="button button-primary" disabled={busy} onClick={accept}>
          Accept and Continue
        </button>
      </div>
      <Alert text={error} />
    </section>
  );
}

export function TodayView() {
  const planFeed = useFeed(() => new TodayPlanFeed());
  const statusFeed = useFeed(() => new StatusFeed());
  const now = useMinuteClock();
  const [tab, setTab] = useState<TodayTabKey>('today');
  const [breakChoice, setBreakChoice] = useState<BreakKind | null>(initialBreakChoice);
  const [windowError, setWindowError] = useState<string | null>(null);
  const guard = useUnsavedGuard(setWindowError);
  const [routinesAsked, setRoutinesAsked] = useState(0);
  const askRoutinesAgain = (): void => setRoutinesAsked((count) => count + 1);
  useWhenShown(askRoutinesAgain);
  const leaveRef = useRef(guard.leave);
  leaveRef.current = guard.leave;

  const reload = (): void => {
    void planFeed.load();
    void statusFeed.load();
  };

  useEffect(() => {
    const breaks = subscription(() =>
      onTodayBreak((kind) =>
        leaveRef.current(() => {
          setTab('today');
          setBreakChoice(kind);
        }),
      ),
    );
    const close = subscription(() =>
      onTodayCloseRequested(() =>
        leaveRef.current(() => {
          setTab('today');
          agentApi.hideToday().catch((thrown: unknown) => setWindowError(errorText(thrown)));
        }),
      ),
    );
    return () => {
      breaks.stop();
      close.stop();
    };
  }, []);

  const plan = planFeed.plan;
  const state = statusFeed.state;
  return (
    <>
      <header class="plan-bar">
        <BrandMark />
        <nav class="line" aria-label="Vostrel Halyx">
          {TABS.map(([key, text]) => (
            <button
              key={key}
              type="button"
              class="plan-tab"
              aria-current={tab === key ? 'page' : undefined}
              onClick={() => guard.leave(() => setTab(key))}
            >
              {text}
            </button>
          ))}
        </nav>
        <div class="line">
          {plan === null ? null : (
            <RoutinePicker plan={plan} asked={routinesAsked} reload={reload} onError={setWindowError} />
          )}
          <span class="plan-meta">
            {shortDate(now)} · {clockTime(now)}
          </span>
        </div>
      </header>
      <main class="plan-main stack">
        {plan !== null && !plan.noticeAccepted ? <PrivacyNoticeBanner reload={reload} /> : null}
        <Alert text={planFeed.error ?? windowError} />
        {plan === null || state.kind !== 'ready' ? null : tab === 'today' ? (
          <TodayTab
            plan={plan}
            minute={planFeed.minute}
            status={state.status}
            totals={state.totals}
            liveSeconds={liveTodaySeconds(state.status, state.fetchedAt, statusFeed.now)}
            now={statusFeed.now}
            reload={reload}
            breakChoice={breakChoice}
            clearBreakChoice={() => setBreakChoice(null)}
          />
        ) : tab === 'routines' ? (
          <RoutinesTab
            minimum={plan.minimum}
            onUsedToday={() => {
              setTab('today');
              reload();
            }}
            reportUnsaved={guard.report}
            leave={guard.leave}
            onRoutinesChanged={askRoutinesAgain}
          />
        ) : (
          <ScreenshotsTab
            cadence={cadenceText(state.status.captureTemplate)}
            liveSeconds={liveTodaySeconds(state.status, state.fetchedAt, statusFeed.now)}
            noticeAccepted={plan.noticeAccepted}
            reload={reload}
          />
        )}
      </main>
      {guard.dialog}
    </>
  );
}
