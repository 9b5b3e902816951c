import { describe, expect, it } from 'vitest';
import {
  activityDays,
  activityText,
  coveredSeconds,
  deletionsLeft,
  sentStatusText,
} from '../src/views/today/activity.ts';
import { breakConsequences } from '../src/views/today/BreakSheet.tsx';
import { phraseFor, restPhrases, workPhraseNumber, workPhrases } from '../src/views/today/phrases.ts';
import { block } from './fixtures.ts';

const NBSP = '\u00a0';

describe('activity texts', () => {
  it.each([
    [{ atMs: 0, code: 'idle_paused', idleMinutes: 1 } as const, 'Paused after 1 minute without activity'],
    [{ atMs: 0, code: 'idle_paused', idleMinutes: 12 } as const, 'Paused after 12 minutes without activity'],
    [{ atMs: 0, code: 'break_over_resumed', idleMinutes: null } as const, 'Break over. The timer started again'],
  ])('%j', (event, text) => expect(activityText(event)).toBe(text));

  it('offers today, yesterday and five named days, across a clock change', () => {
    const days = activityDays(Date.UTC(2026, 10, 3, 15));
    expect(days.map((day) => day.key)).toEqual([
      '2026-11-03',
      '2026-11-02',
      '2026-11-01',
      '2026-10-31',
      '2026-10-30',
      '2026-10-29',
      '2026-10-28',
    ]);
    expect(days.map((day) => day.label).slice(0, 3)).toEqual(['Today', 'Yesterday', 'Sun, Nov 1']);
    expect(days[0]).toMatchObject({ isToday: true, longLabel: 'Tuesday, November 3' });
  });
});

describe('sent screenshots', () => {
  const shot = { id: 's', takenAtMs: 600_500, coversFromMs: 0, removal: null, minutesRemoved: null };
  it('rounds the covered seconds, halves upward, never below 0', () => {
    expect(coveredSeconds(shot)).toBe(601);
    expect(coveredSeconds({ takenAtMs: 0, coversFromMs: 10_000 })).toBe(0);
  });

  it('reads each removal', () => {
    expect(sentStatusText(shot)).toBe('Sent');
    expect(sentStatusText({ ...shot, removal: 'deleted', minutesRemoved: 10 })).toBe('Deleted · 10m removed');
    expect(sentStatusText({ ...shot, removal: 'discarded' })).toBe('Discarded · 0m removed');
    expect(deletionsLeft({ dailyDeletions: 6, deletionsUsedToday: 7 })).toBe(0);
  });
});

describe('phrases', () => {
  it('repeats its list and changes every 30 minutes or every cycle', () => {
    expect(phraseFor(workPhrases, 13)).toBe(workPhrases[0]);
    expect(phraseFor(restPhrases, 8)).toBe(restPhrases[7]);
    expect(workPhraseNumber(block({ start: 540 }), 605)).toBe(3);
    expect(workPhraseNumber(block({ start: 540, pomodoro: { work_minutes: 25, break_minutes: 5 } }), 605)).toBe(3);
    expect(workPhraseNumber(block({ start: 540, pomodoro: { work_minutes: 50, break_minutes: 10 } }), 605)).toBe(2);
  });
});

describe('breakConsequences', () => {
  it('names the fixed end, the resumed block, moved blocks and the trimmed end', () => {
    const plan = [
      block({ id: 'a', name: 'Morning', start: 540, end: 660 }),
      block({ id: 'b', name: 'Review', start: 660, end: 720 }),
      block({ id: 'c', name: 'Standup', start: 720, end: 735, placement: 'fixed' }),
    ];
    const lines = breakConsequences(
      {
        blocks: [block({ id: 'b', name: 'Review', start: 690, end: 720 })],
        breakBlock: block({ id: 'x', kind: 'meal', start: 600, end: 630 }),
        resumes: block({ id: 'r', name: 'Morning', start: 630, end: 690 }),
        trimmedByFixed: true,
        endsAtFixed: plan[2]!,
      },
      plan,
    );
    expect(lines).toEqual([
      `Standup at 12:00${NBSP}PM is fixed, so this break ends at 10:30${NBSP}AM.`,
      `Morning pauses now and continues at 10:30${NBSP}AM until 11:30${NBSP}AM.`,
      `Review moves to 11:30${NBSP}AM and gets 30m shorter`,
      `Morning now ends at 11:30${NBSP}AM so it doesn't run into Standup at 12:00${NBSP}PM.`,
      'Your owner and admins see that you are on a break while it happens, and one total of breaks for the day. Never what it is for.',
    ]);
  });
});
