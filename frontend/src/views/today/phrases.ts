import type { Block } from '../../api/records.ts';
import { pomodoroPosition } from '../../plan/arithmetic.ts';

// The lines of encouragement in the Now and break panels.

export const workPhrases = [
  'Stay with it a little longer than feels easy.',
  'One clear step, then the next.',
  'Finish the sentence you are writing before you look away.',
  'The hard part is usually the next ten minutes.',
  "Close what you don't need. Keep what you do.",
  'Slow is fine. Stopping is the only thing that costs.',
  'Write it down so you can stop holding it.',
  'Make it work, then make it clear.',
  "You don't need the whole plan. You need this block.",
  'Small and done beats large and almost.',
  'If it feels stuck, say the problem out loud.',
  'Attention is the work. Protect it.',
] as const;

export const restPhrases = [
  'Rest is part of the effort. Look away from the screen.',
  'Stand up. Your back did half the work.',
  'Drink some water before you come back.',
  'Let your eyes rest on something far away.',
  'Breathe out slowly. The code will wait.',
  'Walk to a window. Come back fresh.',
  "Don't check messages. This break is yours.",
  'Stretch your hands and your shoulders.',
] as const;

/** The list repeats: the 13th work phrase is the first again. */
export function phraseFor(list: readonly string[], n: number): string {
  return list[(((n - 1) % list.length) + list.length) % list.length] ?? '';
}

/** The Pomodoro cycle by the clock, else a new phrase every 30 minutes of the block. */
export function workPhraseNumber(block: Block, minute: number): number {
  return pomodoroPosition(block, minute)?.cycle ?? Math.floor((minute - block.start) / 30) + 1;
}
