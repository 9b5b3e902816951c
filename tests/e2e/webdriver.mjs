// A small W3C WebDriver client over fetch: just what the suite uses of
// WebKitWebDriver (sessions, elements, typing, clicking, screenshots).
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

export class WebDriver {
  constructor(base) {
    this.base = base;
    this.session = null;
  }

  // Every command has a deadline: a driver that never answers fails the
  // step that asked instead of holding the whole run.
  async #call(method, path, body, timeoutMs = 30_000) {
    let response;
    try {
      response = await fetch(`${this.base}${path}`, {
        method,
        headers: { 'content-type': 'application/json' },
        body: body === undefined ? undefined : JSON.stringify(body),
        signal: AbortSignal.timeout(timeoutMs),
      });
    } catch (error) {
      if (error.name !== 'TimeoutError') throw error;
      throw new Error(`${method} ${path}: no answer within ${timeoutMs} ms`);
    }
    const answer = await response.json();
    if (!response.ok) {
      const error = answer.value ?? {};
      throw new Error(`${method} ${path}: ${error.error ?? response.status} ${error.message ?? ''}`);
    }
    return answer.value;
  }

  #in(path) {
    return `/session/${this.session}${path}`;
  }

  // A command on this session that the methods below do not offer.
  sessionCall(method, path, body) {
    return this.#call(method, this.#in(path), body);
  }

  async start(capabilities) {
    const value = await this.#call('POST', '/session', { capabilities: { alwaysMatch: capabilities } });
    this.session = value.sessionId;
    return value;
  }

  async end() {
    if (this.session === null) return;
    try {
      await this.#call('DELETE', this.#in(''));
    } finally {
      this.session = null;
    }
  }

  async find(using, value) {
    const found = await this.#call('POST', this.#in('/element'), { using, value });
    return found[ELEMENT];
  }

  // Retries until the element is there (the page renders after commands
  // answer), up to `timeoutMs`.
  async waitFor(using, value, timeoutMs = 20_000) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      try {
        return await this.find(using, value);
      } catch (error) {
        if (Date.now() > deadline) {
          const shown = await this.find('css selector', 'body')
            .then((body) => this.textOf(body))
            .catch(() => '(unreadable)');
          throw new Error(`${error.message}(${value}); the page shows: ${shown}`);
        }
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
    }
  }

  css(selector, timeoutMs) {
    return this.waitFor('css selector', selector, timeoutMs);
  }

  // The first button whose text contains `text`.
  button(text, timeoutMs) {
    return this.waitFor('xpath', `//button[contains(normalize-space(.), ${JSON.stringify(text)})]`, timeoutMs);
  }

  // The first element of any kind whose own text contains `text`.
  text(text, timeoutMs) {
    return this.waitFor('xpath', `//*[contains(normalize-space(text()), ${JSON.stringify(text)})]`, timeoutMs);
  }

  async click(element) {
    await this.#call('POST', this.#in(`/element/${element}/click`), {});
  }

  // Acts on the element `find` answers. The page renders again whenever
  // the agent's status changes, and an element found just before that is
  // gone: an action that meets a stale element was never delivered, so the
  // element is found afresh and the action done again.
  async #onFresh(find, act, timeoutMs) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      try {
        return await act(await find());
      } catch (error) {
        if (!/stale element reference/.test(error.message) || Date.now() > deadline) throw error;
      }
    }
  }

  // Clicks the first button whose text contains `text`.
  press(text, timeoutMs = 20_000) {
    return this.#onFresh(
      () => this.button(text, timeoutMs),
      (element) => this.click(element),
      timeoutMs,
    );
  }

  // Types `text` into the element `selector` finds.
  fill(selector, text, timeoutMs = 20_000) {
    return this.#onFresh(
      () => this.css(selector, timeoutMs),
      (element) => this.type(element, text),
      timeoutMs,
    );
  }

  async type(element, text) {
    await this.#call('POST', this.#in(`/element/${element}/value`), { text });
  }

  async textOf(element) {
    return this.#call('GET', this.#in(`/element/${element}/text`));
  }

  async pageText() {
    return this.textOf(await this.find('css selector', 'body'));
  }

  // Where the session's window is on the screen: {x, y, width, height}.
  windowRect() {
    return this.#call('GET', this.#in('/window/rect'));
  }

  // A PNG of the window's page, as bytes. WebKitGTK answers it only for a
  // view drawn with compositing; the agent draws without, so its pictures
  // come from the X server (harness.mjs, saveScreenshot).
  async screenshot() {
    return Buffer.from(await this.#call('GET', this.#in('/screenshot')), 'base64');
  }
}
