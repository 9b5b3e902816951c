import { useState } from 'preact/hooks';
import { agentApi } from '../../api/agent.ts';
import type { AgentStatus, AutoStop } from '../../api/records.ts';
import { activityApi } from '../../api/screenshots.ts';
import { Alert, Notice } from '../../components/parts.tsx';
import { clockTime, countText, errorText } from '../../presentation.ts';

// The notices of the status panel. The auto-stop notice is also the Today
// window's, which adds a nudge to start again.

const GENERIC_FAILURE_TEXT = 'Something went wrong. Try again.';

export type NoticePlace = 'popover' | 'today';

export function autoStopTexts(stop: AutoStop, place: NoticePlace): { title: string; body: string } {
  const time = clockTime(stop.atMs);
  const comeBack = place === 'today' ? " Start the timer when you're back." : '';
  switch (stop.reason) {
    case 'idle':
      return {
        title: `Timer paused at ${time}`,
        body: `No activity for ${countText(stop.idleMinutes, 'minute', 'minutes')}. Time after ${time} is not counted.${comeBack}`,
      };
    case 'sleep':
      return {
        title: `Timer paused at ${time}`,
        body: `Your computer went to sleep. Time while it slept is not counted.${comeBack}`,
      };
    case 'closed':
      return {
        title: `Timer stopped at ${time}`,
        body: `Vostrel Halyx closed while the timer was running. Time after ${time} is not counted.`,
      };
  }
}

export function AutoStopNotice({
  stop,
  place,
  refresh,
}: {
  readonly stop: AutoStop;
  readonly place: NoticePlace;
  readonly refresh: () => void;
}) {
  const [failed, setFailed] = useState(false);
  const texts = autoStopTexts(stop, place);
  const dismiss = (): void => {
    setFailed(false);
    activityApi.dismissAutoStop().then(refresh, () => setFailed(true));
  };
  return (
    <Notice title={texts.title} live onDismiss={dismiss}>
      <p class="callout">{texts.body}</p>
      <Alert text={failed ? GENERIC_FAILURE_TEXT : null} />
    </Notice>
  );
}

/** Each button clears the notice's error, and after the call, whatever its outcome, reads the status again. */
function useNoticeAction(refresh: () => void) {
  const [error, setError] = useState<string | null>(null);
  const run = (action: () => Promise<unknown>) => (): void => {
    setError(null);
    action().then(refresh, (thrown: unknown) => {
      setError(errorText(thrown));
      refresh();
    });
  };
  return { error, run };
}

interface StatusProps {
  readonly status: AgentStatus;
  readonly refresh: () => void;
}

export function NameNotices({ status, refresh }: StatusProps) {
  const name = useNoticeAction(refresh);
  const rename = useNoticeAction(refresh);
  return (
    <>
      {status.nameNotice ? (
        <Notice title="Quenmarlo is now Vostrel Halyx">
          <p class="callout">
            Same app, new name and icon. Your time, your connection to {status.organizationName ?? 'your organization'}{' '}
            and your permissions did not change. There is nothing to do.
          </p>
          <Alert text={name.error} />
          <div class="notice-actions">
            <button type="button" class="button" onClick={name.run(agentApi.dismissNameNotice)}>
              Got It
            </button>
          </div>
        </Notice>
      ) : null}
      <RenameNotice status={status} action={rename} />
    </>
  );
}

const OLD_COPY_NOTICES = {
  old_copy: {
    title: 'The old Quenmarlo is still installed',
    body: 'It is the same app with its old name. Move it to the Trash so only Vostrel Halyx opens at login. Your time is not in it.',
    button: 'Move to Trash',
    action: agentApi.moveOldCopyToTrash,
  },
  old_copy_stuck: {
    title: 'Quenmarlo could not be moved',
    body: 'macOS did not allow it. Drag Quenmarlo from Applications to the Trash. Your time is not in it.',
    button: 'Show in Finder',
    action: agentApi.showOldCopy,
  },
} as const;

function RenameNotice({
  status,
  action,
}: {
  readonly status: AgentStatus;
  readonly action: ReturnType<typeof useNoticeAction>;
}) {
  switch (status.rename) {
    case 'none':
      return null;
    case 'needs_password':
      return status.running ? null : (
        <Notice title="One step to finish the new name" small>
          <p class="callout">
            macOS needs your password to rename Quenmarlo to Vostrel Halyx in Applications. Your time and connection are
            not affected.
          </p>
          <Alert text={action.error} />
          <div class="notice-actions">
            <button type="button" class="button button-strong" onClick={action.run(agentApi.renameWithPassword)}>
              Rename
            </button>
            <button type="button" class="button" onClick={action.run(agentApi.renameNotNow)}>
              Not Now
            </button>
          </div>
        </Notice>
      );
    case 'old_copy':
    case 'old_copy_stuck': {
      const notice = OLD_COPY_NOTICES[status.rename];
      return (
        <Notice title={notice.title}>
          <p class="callout">{notice.body}</p>
          <Alert text={action.error} />
          <div class="notice-actions">
            <button type="button" class="button" onClick={action.run(notice.action)}>
              {notice.button}
            </button>
          </div>
        </Notice>
      );
    }
  }
}

export function CaptureNotice({ status, refresh }: StatusProps) {
  const settings = useNoticeAction(refresh);
  if (status.deviceRevoked) {
    return (
      <Notice title="This device was removed" tone="danger">
        <p class="callout">
          The organization owner revoked this device. Ask for a new invitation link to enroll again.
        </p>
      </Notice>
    );
  }
  switch (status.captureState) {
    case 'no_permission':
      return (
        <Notice title="Screen recording is off" icon="screen">
          <p class="callout">
            Vostrel Halyx needs Screen Recording permission to take screenshots. Your time is still tracked.
          </p>
          <div class="notice-actions">
            <button type="button" class="button" onClick={settings.run(agentApi.openScreenRecordingSettings)}>
              Open Privacy Settings
            </button>
          </div>
          <Alert text={settings.error} />
        </Notice>
      );
    case 'wayland_unsupported':
      return (
        <Notice title="Screenshots are not available" icon="screen">
          <p class="callout">
            This Linux session uses Wayland, which does not allow background screenshots. Your time is still tracked. To
            enable screenshots, sign in with an Xorg session.
          </p>
        </Notice>
      );
    case 'key_changed':
      return (
        <Notice title="The organization key changed" tone="danger" icon="lock">
          <p class="callout">
            Vostrel Halyx stopped taking screenshots because the server sent a different key than the one you approved.
            Tell the organization owner.
          </p>
        </Notice>
      );
    case 'active':
    case 'off':
      return null;
  }
}
