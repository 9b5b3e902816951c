import { describe, expect, it } from 'vitest';
import {
  acceptTypedTime,
  listPlacement,
  matchTimeOptions,
  moveActiveOption,
  parseTypedTime,
  startingOption,
  timeOptions,
  timeProblemText,
  timeText,
  type ListKey,
} from '../src/plan/timeField.ts';

describe('timeText', () => {
  it.each([
    [0, '12:00 AM'],
    [545, '9:05 AM'],
    [720, '12:00 PM'],
    [1050, '5:30 PM'],
    [1439, '11:59 PM'],
  ])('%i reads %s', (minute, text) => expect(timeText(minute)).toBe(text));
});

describe('parseTypedTime', () => {
  it.each([
    ['9', 540],
    ['930', 570],
    ['0930', 570],
    ['9:30pm', 1290],
    ['9:30 P.M.', 1290],
    ['12am', 0],
    ['12 p.m.', 720],
    ['1730', 1050],
    ['0', 0],
    ['23:59', 1439],
    ['7a', 420],
    ['24', null],
    ['9:5', null],
    ['13pm', null],
    ['0am', null],
    ['960', null],
    ['9m', null],
    ['12345', null],
    ['', null],
  ])('%j gives %j', (typed, minute) => expect(parseTypedTime(typed)).toBe(minute));
});

describe('timeOptions', () => {
  it('runs from midnight to 11:55 PM without a bound', () => {
    const options = timeOptions();
    expect(options[0]).toEqual({ minute: 0, text: '12:00 AM' });
    expect(options.at(-1)).toEqual({ minute: 1435, text: '11:55 PM' });
    expect(options).toHaveLength(288);
  });

  it('starts after the bound and shows the span since it', () => {
    expect(timeOptions(600).slice(0, 2)).toEqual([
      { minute: 605, text: '10:05 AM · 5m' },
      { minute: 610, text: '10:10 AM · 10m' },
    ]);
    expect(timeOptions(602)[0]?.minute).toBe(605);
    expect(timeOptions(1436)).toEqual([]);
  });
});

describe('matchTimeOptions', () => {
  const all = timeOptions();
  const minutes = (typed: string) => matchTimeOptions(all, typed).map((option) => option.minute);

  it.each([
    ['905am', [545]],
    ['9:05 a.m.', [545]],
    ['1730', [1050]],
    ['0905', [545]],
    ['905', [545, 1265]],
    ['21', [130, 135, 850, 855, 1260, 1265, 1270, 1275, 1280, 1285, 1290, 1295, 1300, 1305, 1310, 1315]],
  ])('%j keeps %j', (typed, kept) => expect(minutes(typed)).toEqual(kept));

  it('keeps every option for an empty text', () => expect(matchTimeOptions(all, ' ')).toHaveLength(all.length));
});

describe('acceptTypedTime', () => {
  it('takes a time after the bound, else the first option still shown', () => {
    const ends = timeOptions(600);
    const take = (typed: string) => acceptTypedTime(typed, 600, matchTimeOptions(ends, typed));
    expect(take('9')).toEqual({ minute: 1260 });
    expect(take('10')).toEqual({ minute: 605 });
    expect(take('11:59pm')).toEqual({ minute: 1439 });
  });

  it('tells an unreadable text from one that is too early', () => {
    expect(acceptTypedTime('soon', undefined, [])).toEqual({ problem: 'unreadable' });
    expect(acceptTypedTime('9am', 600, [])).toEqual({ problem: 'tooEarly' });
    expect(timeProblemText('unreadable', 540, undefined)).toBe('Type a time like 9:05 AM. It stays at 9:00 AM.');
    expect(timeProblemText('tooEarly', 660, 600)).toBe('Pick a time after 10:00 AM. It stays at 11:00 AM.');
  });
});

describe('moveActiveOption', () => {
  it.each<[number | null, ListKey, number | null]>([
    [null, 'ArrowDown', 0],
    [null, 'ArrowUp', 19],
    [3, 'ArrowDown', 4],
    [19, 'ArrowDown', 19],
    [0, 'ArrowUp', 0],
    [3, 'PageDown', 15],
    [15, 'PageDown', 19],
    [15, 'PageUp', 3],
    [3, 'PageUp', 0],
    [7, 'Home', 0],
    [7, 'End', 19],
  ])('from %j, %s goes to %j of 20', (active, key, next) => expect(moveActiveOption(active, key, 20)).toBe(next));

  it('has nowhere to go in an empty list', () => expect(moveActiveOption(null, 'ArrowDown', 0)).toBeNull());
});

describe('startingOption and listPlacement', () => {
  it('opens at the first option at or after the value, else the last', () => {
    const options = timeOptions(600);
    expect(startingOption(options, 660)).toBe(11);
    expect(startingOption(options, 1439)).toBe(options.length - 1);
    expect(startingOption([], 0)).toBeNull();
  });

  it.each([
    [200, 10, 180, 'below'],
    [100, 50, 180, 'below'],
    [100, 300, 180, 'above'],
    [180, 400, 180, 'below'],
  ] as const)('room %i below, %i above for %i px opens %s', (below, above, height, side) =>
    expect(listPlacement(below, above, height)).toBe(side),
  );
});
