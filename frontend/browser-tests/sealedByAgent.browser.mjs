// @ts-check
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { ok } from './fixtures.mjs';
import { Skip } from './harness.mjs';
import { argsOf, setReply } from './mockShell.mjs';
import {
  drawnWidth,
  KEY_MISMATCH_TEXT,
  openDay,
  openOwner,
  unlockWith,
  WRONG_PASSPHRASE_TEXT,
} from './owner.browser.mjs';
import { assert } from './views.mjs';

// The owner window against the agent's own crypto: the C++ build runs the
// capture code on two coloured monitors, seals the thumbnail to a fresh
// organization key and wraps that key under a passphrase with libsodium,
// writing it all to the JSON file this variable names. Nothing here seals or
// wraps anything, so a difference in layout or parameters between the agent
// and the page fails the test.
const FIXTURE_VARIABLE = 'HALYX_SEALED_THUMBNAIL';

/**
 * @typedef {import('./harness.mjs').BrowserTest} BrowserTest
 * @typedef {import('./keyBundle.mjs').KeyBundle} KeyBundle
 * @typedef {{
 *   passphrase: string, bundle: KeyBundle, swapped_bundle: KeyBundle, sealed_thumbnail: string,
 *   width: number, height: number, left_colour: number[], right_colour: number[],
 * }} SealedFixture
 */

/** @returns {SealedFixture} */
function readFixture() {
  const path = process.env[FIXTURE_VARIABLE];
  if (path === undefined || path === '') {
    throw new Skip(
      `${FIXTURE_VARIABLE} is not set; it names the file the C++ build writes (build/default/tests/capture/sealed_thumbnail.json), as scripts/test does`,
    );
  }
  // The JSDoc cast types JSON.parse's answer; the rule cannot see casts in JavaScript.
  // eslint-disable-next-line @typescript-eslint/no-unsafe-return
  return /** @type {SealedFixture} */ (JSON.parse(readFileSync(path, 'utf8')));
}

/** @type {BrowserTest[]} */
export const sealedByAgentTests = [
  {
    name: 'owner: a thumbnail sealed by the agent opens with the key it wrapped; a wrong passphrase and a swapped key do not',
    async run({ production, resultsDir }) {
      const fixture = readFixture();
      const sealed = [...Buffer.from(fixture.sealed_thumbnail, 'base64')];
      const page = await openOwner(production, 'owner', {
        'desk_read /v1/organization/key': ok(fixture.swapped_bundle),
        desk_read_bytes: ok(sealed),
      });
      await openDay(page);

      const swapped = await unlockWith(page, fixture.passphrase);
      await swapped.getByRole('alert').filter({ hasText: KEY_MISMATCH_TEXT }).waitFor();
      await swapped.getByRole('button', { name: 'Cancel' }).click();
      await page.getByRole('img', { name: 'Locked screenshot' }).waitFor();

      await setReply(page, 'desk_read /v1/organization/key', ok(fixture.bundle));
      const dialog = await unlockWith(page, `${fixture.passphrase}.`);
      await dialog.getByRole('alert').filter({ hasText: WRONG_PASSPHRASE_TEXT }).waitFor();
      await dialog.getByLabel('Screenshot passphrase').fill(fixture.passphrase);
      await dialog.getByRole('button', { name: 'Unlock' }).click();
      await dialog.waitFor({ state: 'detached' });
      await page.getByRole('img', { name: /^Screenshot at / }).waitFor();
      assert.deepEqual(await argsOf(page, 'desk_read_bytes'), [{ path: '/v1/screenshots/shot-1/thumbnail' }]);

      assert.equal(await drawnWidth(page), fixture.width);
      const pixels = await page.locator('canvas').evaluate((element) => {
        const canvas = /** @type {HTMLCanvasElement} */ (element);
        const context = canvas.getContext('2d');
        const at = (/** @type {number} */ x) =>
          [...(context?.getImageData(x, canvas.height >> 1, 1, 1).data ?? [])].slice(0, 3);
        return { height: canvas.height, left: at(canvas.width >> 2), right: at((canvas.width * 3) >> 2) };
      });
      assert.equal(pixels.height, fixture.height);
      for (const [seen, expected] of [
        [pixels.left, fixture.left_colour],
        [pixels.right, fixture.right_colour],
      ]) {
        const off = (seen ?? []).map((channel, i) => Math.abs(channel - (expected?.[i] ?? 0)));
        assert.ok(
          off.length === 3 && Math.max(...off) <= 16,
          `pixel ${JSON.stringify(seen)} is not near ${JSON.stringify(expected)}`,
        );
      }
      await page.screenshot({ path: join(resultsDir, 'owner-agent-thumbnail.png') });
    },
  },
];
