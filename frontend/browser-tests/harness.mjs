// @ts-check
import { installMockShell } from './mockShell.mjs';

/**
 * @typedef {import('./mockShell.mjs').MockSetup} MockSetup
 * @typedef {{
 *   page: import('playwright-core').Page,
 *   pageErrors: string[],
 * }} OpenedPage
 * @typedef {{
 *   allowPageErrors?: boolean,
 *   route?: (route: import('playwright-core').Route) => Promise<void>,
 *   routeScripts?: (route: import('playwright-core').Route) => Promise<void>,
 *   clock?: number,
 *   viewport?: { width: number, height: number },
 *   beforeLoad?: (page: import('playwright-core').Page) => Promise<void>,
 *   waitUntil?: 'load' | 'domcontentloaded' | 'commit',
 * }} OpenOptions
 * @typedef {{
 *   open: (query: string, setup?: MockSetup, options?: OpenOptions) => Promise<OpenedPage>,
 * }} Site
 * @typedef {{ production: Site, faultInjecting: Site, resultsDir: string }} Sites
 * @typedef {{ name: string, run: (sites: Sites) => Promise<void> }} BrowserTest
 */

/** Thrown by a test that cannot run in this environment; its message says why. */
export class Skip extends Error {
  /** @override */
  name = 'Skip';
}

/** The popover window's size, from the application context. */
export const POPOVER_VIEWPORT = { width: 340, height: 480 };

/** Every page sees this zone, so that clock times in the tests are fixed. */
export const TIME_ZONE = 'America/New_York';

/**
 * One site per build folder. Every page gets its own browser context, which
 * `closeAll` takes down; what went wrong in a page beyond the test's own
 * assertions (a policy violation, an unexpected page error) is returned then.
 * @param {import('playwright-core').Browser} browser
 * @param {string} origin
 */
export function makeSite(browser, origin) {
  /** @type {{ context: import('playwright-core').BrowserContext, problems: () => string[] }[]} */
  const opened = [];

  /** @type {Site} */
  const site = {
    async open(query, setup = {}, options = {}) {
      const context = await browser.newContext({
        viewport: options.viewport ?? POPOVER_VIEWPORT,
        timezoneId: TIME_ZONE,
        // A system language other than English: the pages must still speak US English.
        locale: 'de-DE',
      });
      context.setDefaultTimeout(10_000);
      const page = await context.newPage();
      /** @type {string[]} */
      const violations = [];
      /** @type {string[]} */
      const pageErrors = [];
      page.on('console', (message) => {
        if (message.type() === 'error' && /Content Security Policy/i.test(message.text())) {
          violations.push(message.text());
        }
      });
      page.on('pageerror', (error) => pageErrors.push(error.message));
      opened.push({
        context,
        problems: () => [
          ...violations.map((text) => `policy violation: ${text}`),
          ...(options.allowPageErrors ? [] : pageErrors.map((text) => `page error: ${text}`)),
        ],
      });
      await page.addInitScript(installMockShell, setup);
      if (options.route !== undefined) {
        await page.route(`${origin}/index.html*`, options.route);
      }
      if (options.routeScripts !== undefined) {
        await page.route(`${origin}/assets/*.js`, options.routeScripts);
      }
      if (options.clock !== undefined) {
        // The clock starts at the test's moment and runs on; a test that needs
        // it still pauses it once the page has settled (a paused clock also
        // holds back the animation frames that run the views' effects).
        await page.clock.install({ time: options.clock });
      }
      await options.beforeLoad?.(page);
      await page.goto(`${origin}/index.html${query}`, { waitUntil: options.waitUntil ?? 'load' });
      return { page, pageErrors };
    },
  };

  return {
    site,
    async closeAll() {
      const problems = opened.flatMap((entry) => entry.problems());
      await Promise.all(opened.splice(0).map((entry) => entry.context.close()));
      return problems;
    },
  };
}
