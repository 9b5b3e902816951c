import { afterEach, describe, expect, it, vi } from 'vitest';
import * as z from 'zod/mini';
import { agentApi } from '../src/api/agent.ts';
import {
  AgentCommandError,
  callCommand,
  NO_REASON_TEXT,
  toCommandError,
  UNEXPECTED_RESPONSE_TEXT,
} from '../src/commands.ts';
import { FakeShell } from './fakeShell.ts';

afterEach(() => {
  vi.unstubAllGlobals();
});

async function failureOf(call: Promise<unknown>): Promise<AgentCommandError> {
  const reason: unknown = await call.then(
    () => expect.unreachable('the call succeeded'),
    (thrown: unknown) => thrown,
  );
  expect(reason).toBeInstanceOf(AgentCommandError);
  return reason as AgentCommandError;
}

const Entry = z.object({ id: z.string(), minutes: z.number(), note: z.nullable(z.string()) });
const StrictEntry = z.strictObject({ id: z.string(), minutes: z.number() });
const Entries = z.array(Entry);

describe('callCommand answers', () => {
  it('drops keys the record does not list', async () => {
    new FakeShell().answer('entry', { id: 'a', minutes: 5, note: null, extra: true }).install();
    await expect(callCommand('entry', Entry)).resolves.toStrictEqual({ id: 'a', minutes: 5, note: null });
  });

  it.each([
    ['a missing key', Entry, { id: 'a', minutes: 5 }],
    ['a key of the wrong type', Entry, { id: 'a', minutes: '5', note: null }],
    ['null in place of the record', Entry, null],
    ['an extra key in a strict record', StrictEntry, { id: 'a', minutes: 5, extra: 1 }],
    [
      'one bad element deep in a list',
      Entries,
      [
        { id: 'a', minutes: 5, note: null },
        { id: 'b', minutes: 5 },
      ],
    ],
    ['a list where a record belongs', Entry, [{ id: 'a', minutes: 5, note: null }]],
  ])('fails the whole answer on %s', async (_case, record, answer) => {
    new FakeShell().answer('entry', answer).install();
    const error = await failureOf(callCommand('entry', record));
    expect(error.message).toBe(UNEXPECTED_RESPONSE_TEXT);
  });
});

describe('callCommand failures', () => {
  it.each([
    ["the back end's text unchanged", 'The timer is already running', 'The timer is already running'],
    ['an empty text as an empty message', '', ''],
    ['a number as the fallback', 42, NO_REASON_TEXT],
    ['null as the fallback', null, NO_REASON_TEXT],
    ['an object with a message as the fallback', { message: 'hidden' }, NO_REASON_TEXT],
  ])('shows %s', async (_case, reason, message) => {
    new FakeShell().fail('start_timer', reason).install();
    const error = await failureOf(callCommand('start_timer', z.null()));
    expect(error.message).toBe(message);
  });

  it.each([
    ['the post itself is refused', (shell: FakeShell) => shell.refuse('start_timer', new TypeError('DataCloneError'))],
    ['the reply is not an envelope', (shell: FakeShell) => shell.reply('start_timer', { value: null })],
  ])('uses the fallback text when %s', async (_case, arrange) => {
    arrange(new FakeShell()).install();
    const error = await failureOf(callCommand('start_timer', z.null()));
    expect(error.message).toBe(NO_REASON_TEXT);
  });

  it('uses the fallback text when the page has no message handler', async () => {
    const error = await failureOf(callCommand('start_timer', z.null()));
    expect(error.message).toBe(NO_REASON_TEXT);
  });

  it('tries a failed command once', async () => {
    const shell = new FakeShell().fail('start_timer', 'busy').install();
    await failureOf(callCommand('start_timer', z.null()));
    expect(shell.requests).toHaveLength(1);
  });
});

describe('callCommand requests', () => {
  it('sends an empty object when the command takes no arguments', async () => {
    const shell = new FakeShell().answer('quit_app', null).install();
    await callCommand('quit_app', z.null());
    expect(shell.requests.map(({ cmd, args }) => ({ cmd, args }))).toStrictEqual([{ cmd: 'quit_app', args: {} }]);
  });

  it('sends the arguments as given, a null member included', async () => {
    const shell = new FakeShell().answer('open_today', null).install();
    await callCommand('open_today', z.null(), { choice: null });
    expect(shell.requests[0]?.args).toStrictEqual({ choice: null });
  });
});

describe('toCommandError', () => {
  it('makes an error named AgentCommandError', () => {
    const error = toCommandError('No network');
    expect(error).toBeInstanceOf(Error);
    expect(error.name).toBe('AgentCommandError');
    expect(error.message).toBe('No network');
  });
});

describe('agentApi', () => {
  it.each([
    [true, true],
    [false, false],
  ])('hasWindowMaterial reads %s', async (answer, expected) => {
    const shell = new FakeShell().answer('has_window_material', answer).install();
    await expect(agentApi.hasWindowMaterial()).resolves.toBe(expected);
    expect(shell.requests[0]?.args).toStrictEqual({});
  });

  it('hasWindowMaterial refuses an answer that is not a bool', async () => {
    new FakeShell().answer('has_window_material', 'yes').install();
    expect((await failureOf(agentApi.hasWindowMaterial())).message).toBe(UNEXPECTED_RESPONSE_TEXT);
  });

  it('recordViewFailure names the view', async () => {
    const shell = new FakeShell().answer('record_view_failure', null).install();
    await expect(agentApi.recordViewFailure('today')).resolves.toBeNull();
    expect(shell.requests.map(({ cmd, args }) => ({ cmd, args }))).toStrictEqual([
      { cmd: 'record_view_failure', args: { view: 'today' } },
    ]);
  });

  it('recordViewFailure refuses an answer other than null', async () => {
    new FakeShell().answer('record_view_failure', {}).install();
    expect((await failureOf(agentApi.recordViewFailure('owner'))).message).toBe(UNEXPECTED_RESPONSE_TEXT);
  });
});
