import { useEffect, useState } from 'preact/hooks';
import { localDayStartMs } from '../../api/localDay.ts';
import type { SentScreenshotList } from '../../api/records.ts';
import { sentScreenshotApi } from '../../api/screenshots.ts';
import { PlanDialog } from '../../components/PlanDialog.tsx';
import { Alert } from '../../components/parts.tsx';
import { clockTime, countText, durationText, errorText } from '../../presentation.ts';
import { coveredSeconds, deletionsLeft, sentStatusText, type SentScreenshot } from './activity.ts';

// The screenshots sent today and yesterday. The window never has their
// pictures: they are sealed to the organization's key.

interface Props {
  readonly cadence: string;
  readonly liveSeconds: number;
  readonly noticeAccepted: boolean;
  readonly reload: () => void;
}

interface TableProps {
  readonly title: string;
  readonly shots: readonly SentScreenshot[];
  readonly noticeAccepted: boolean;
  readonly onDelete: (shot: SentScreenshot) => void;
}

function SentShotTable({ title, shots, noticeAccepted, onDelete }: TableProps) {
  const id = `sent-${title.toLowerCase()}`;
  return (
    <section class="stack-tight" aria-labelledby={id}>
      <h2 id={id} class="headline">
        {title}
      </h2>
      <table class="plan-table">
        <thead>
          <tr>
            <th>Taken</th>
            <th class="wide-only">Covers</th>
            <th>Status</th>
            <th>Action</th>
          </tr>
        </thead>
        <tbody>
          {shots.map((shot) => (
            <tr key={shot.id}>
              <td class="tabular">{clockTime(shot.takenAtMs)}</td>
              <td class="tabular wide-only">
                {clockTime(shot.coversFromMs)} to {clockTime(shot.takenAtMs)}
              </td>
              <td>{sentStatusText(shot)}</td>
              <td>
                {shot.removal === null && noticeAccepted ? (
                  <button type="button" class="button button-danger" onClick={() => onDelete(shot)}>
                    Delete With Its Time
                  </button>
                ) : (
                  <span class="callout">Nothing to do</span>
                )}
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </section>
  );
}

export function ScreenshotsTab({ cadence, liveSeconds, noticeAccepted, reload }: Props) {
  const [list, setList] = useState<SentScreenshotList | null>(null);
  const [confirming, setConfirming] = useState<SentScreenshot | null>(null);
  const [limitShown, setLimitShown] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const load = (): void => {
    sentScreenshotApi.list().then(setList, (thrown: unknown) => setError(errorText(thrown)));
  };
  useEffect(load, []);

  if (list === null) {
    return <Alert text={error} />;
  }
  const todayStart = localDayStartMs();
  const today = list.screenshots.filter((shot) => shot.takenAtMs >= todayStart);
  const yesterday = list.screenshots.filter((shot) => shot.takenAtMs < todayStart);
  const left = deletionsLeft(list);

  const askToDelete = (shot: SentScreenshot): void => {
    if (left === 0) {
      setLimitShown(true);
    } else {
      setConfirming(shot);
    }
  };

  const remove = (shot: SentScreenshot): void => {
    setDeleting(true);
    sentScreenshotApi.delete(shot.id).then(
      () => {
        setDeleting(false);
        setConfirming(null);
        setError(null);
        reload();
        load();
      },
      (thrown: unknown) => {
        setDeleting(false);
        setConfirming(null);
        setError(errorText(thrown));
      },
    );
  };

  const afterLeft = left - 1;
  return (
    <section class="stack" aria-label="Screenshots">
      <div class="line">
        <div class="stack-tight plan-spacer">
          <h1 class="plan-title">Screenshots sent</h1>
          <p class="plan-meta">
            {today.length} today · {cadence}
          </p>
        </div>
        <span class="plan-meta">
          {list.deletionsUsedToday} of {list.dailyDeletions} deletions used today
        </span>
      </div>
      <p class="callout">
        Screenshots are encrypted so only your owner can open them, so they are not shown here. You can delete one from
        today or yesterday, and its minutes stop counting as work.
      </p>
      {noticeAccepted ? null : (
        <p class="callout">
          Until you accept, your blocks stay on this computer and you can't delete sent screenshots.
        </p>
      )}
      <Alert text={error} />
      {list.screenshots.length === 0 ? <p class="headline">No screenshots sent today or yesterday</p> : null}
      {today.length > 0 ? (
        <SentShotTable title="Today" shots={today} noticeAccepted={noticeAccepted} onDelete={askToDelete} />
      ) : null}
      {yesterday.length > 0 ? (
        <SentShotTable title="Yesterday" shots={yesterday} noticeAccepted={noticeAccepted} onDelete={askToDelete} />
      ) : null}
      {confirming === null ? null : (
        <PlanDialog
          title={`Delete the ${clockTime(confirming.takenAtMs)} screenshot?`}
          onClose={() => setConfirming(null)}
          footer={
            <>
              <span class="plan-spacer" />
              <button type="button" class="button" onClick={() => setConfirming(null)}>
                Cancel
              </button>
              <button type="button" class="button button-danger" disabled={deleting} onClick={() => remove(confirming)}>
                Delete With Its Time
              </button>
            </>
          }
        >
          <p>
            The screenshot is deleted for good, and {clockTime(confirming.coversFromMs)} to{' '}
            {clockTime(confirming.takenAtMs)} stops counting as work.
          </p>
          {confirming.takenAtMs >= todayStart ? (
            <p>
              Your work time today goes from {durationText(liveSeconds)} to{' '}
              {durationText(liveSeconds - coveredSeconds(confirming))}.
            </p>
          ) : null}
          <p class="callout">
            Your owner sees that you deleted a screenshot and how many minutes it removed, not what it showed. You have{' '}
            {countText(afterLeft, 'deletion', 'deletions')} left today.
          </p>
        </PlanDialog>
      )}
      {limitShown ? (
        <PlanDialog
          title="You can't delete more today"
          onClose={() => setLimitShown(false)}
          footer={
            <>
              <span class="plan-spacer" />
              <button type="button" class="button button-primary" data-autofocus onClick={() => setLimitShown(false)}>
                OK
              </button>
            </>
          }
        >
          <p>
            You already deleted {countText(list.dailyDeletions, 'screenshot', 'screenshots')} today, the most allowed.
            Screenshots from before yesterday, or from days already paid, can't be deleted either.
          </p>
          <p class="callout">If a screenshot should not count, ask your owner to edit that time.</p>
        </PlanDialog>
      ) : null}
    </section>
  );
}
