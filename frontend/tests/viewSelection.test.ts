import { describe, expect, it } from 'vitest';
import { selectView } from '../src/viewSelection.ts';

describe('selectView', () => {
  it.each([
    ['', 'popover'],
    ['?view=', 'popover'],
    ['?view=today', 'today'],
    ['?view=preview', 'preview'],
    ['?view=owner', 'owner'],
    ['?view=Owner', 'popover'],
    ['?view=TODAY', 'popover'],
    ['?view=%20today', 'popover'],
    ['?view=popover', 'popover'],
    ['?view=main', 'popover'],
    ['?other=today', 'popover'],
    ['?view=today&view=owner', 'today'],
    ['?lang=en&view=owner', 'owner'],
  ])('%j shows the %s view', (search, view) => {
    expect(selectView(search)).toBe(view);
  });
});
