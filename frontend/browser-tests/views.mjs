// @ts-check
import assert from 'node:assert/strict';
import { argsOf } from './mockShell.mjs';

// Assertions the view tests share.

/** @typedef {import('playwright-core').Page} Page */

/**
 * Every box in the view, and every text inside its box, that reaches past the
 * content column [left, right]. Boxes are measured, not looked at.
 * @param {Page} page
 * @param {{ left: number, right: number, within: string }} column
 * @returns {Promise<string[]>}
 */
export function overflowingBoxes(page, column) {
  return page.evaluate(({ left, right, within }) => {
    /** @param {Element} element */
    const name = (element) =>
      `${element.tagName.toLowerCase()}${element.className && typeof element.className === 'string' ? `.${element.className.split(' ').join('.')}` : ''} "${(element.textContent ?? '').slice(0, 30)}"`;
    const found = [];
    for (const element of document.querySelectorAll(`${within} *`)) {
      const box = element.getBoundingClientRect();
      if (box.width === 0 && box.height === 0) {
        continue;
      }
      if (box.left < left - 0.5 || box.right > right + 0.5) {
        found.push(`${name(element)} spans ${box.left.toFixed(1)} to ${box.right.toFixed(1)}`);
      }
      if (element instanceof HTMLElement && element.clientWidth > 0 && element.scrollWidth > element.clientWidth + 1) {
        found.push(`${name(element)} holds ${element.scrollWidth} px in ${element.clientWidth} px`);
      }
    }
    if (document.documentElement.scrollWidth > document.documentElement.clientWidth) {
      found.push(`the page is ${document.documentElement.scrollWidth} px wide`);
    }
    return found;
  }, column);
}

/** The popover's content column: the window less the frame's 20 px padding. */
export const POPOVER_COLUMN = { left: 20, right: 320, within: 'main .window-content' };

/**
 * Waits until `cmd` has been called `count` times and gives every call's arguments.
 * @param {Page} page
 * @param {string} cmd
 * @param {number} count
 */
export async function waitForCalls(page, cmd, count) {
  await page.waitForFunction(
    ([name, expected]) =>
      /** @type {{ __HALYX_MOCK__: { calls: { cmd: string }[] } }} */ (
        /** @type {unknown} */ (window)
      ).__HALYX_MOCK__.calls.filter((message) => message.cmd === name).length >= /** @type {number} */ (expected),
    /** @type {const} */ ([cmd, count]),
  );
  return argsOf(page, cmd);
}

/**
 * @param {Page} page
 * @param {string} text
 */
export async function seeAlert(page, text) {
  await page.getByRole('alert').filter({ hasText: text }).first().waitFor();
}

/**
 * The texts of the rows, label and value, in order.
 * @param {Page} page
 * @returns {Promise<Array<[string, string]>>}
 */
export function rowTexts(page) {
  return page
    .locator('.rows > .row')
    .evaluateAll((rows) =>
      rows.map(
        (row) =>
          /** @type {[string, string]} */ ([
            row.querySelector('.row-label')?.textContent ?? '',
            row.querySelector('.row-value')?.textContent ?? '',
          ]),
      ),
    );
}

/**
 * The tone class of the row labelled `label`.
 * @param {Page} page
 * @param {string} label
 */
export async function rowTone(page, label) {
  const row = page.locator('.row', { has: page.locator('.row-label', { hasText: label }) }).first();
  const value = await row.locator('.row-value').getAttribute('class');
  return (value ?? '').split(' ').find((name) => name.startsWith('tone-'));
}

/**
 * Polls `read` until its answer deep-equals `expected`, for what the page
 * shows only after its next render (a check right after a key or a click can
 * come before it).
 * @param {() => Promise<unknown>} read
 * @param {unknown} expected
 */
export async function eventually(read, expected, timeoutMs = 5_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const actual = await read();
    try {
      assert.deepStrictEqual(actual, expected);
      return;
    } catch (error) {
      if (Date.now() > deadline) throw error;
    }
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}

export { assert };
