import type * as z from 'zod/mini';
import { invoke } from './bridge.ts';

// Every command a view calls goes through `callCommand`, so a view only ever
// sees a checked answer or an `AgentCommandError` whose message it can show.

export const UNEXPECTED_RESPONSE_TEXT = 'Vostrel Halyx sent an unexpected response. Restart the app.';
export const NO_REASON_TEXT = 'Vostrel Halyx could not complete that action.';

/** A failed command; its message is the text the member is shown. */
export class AgentCommandError extends Error {
  override readonly name = 'AgentCommandError';
}

/**
 * The back end's error text is shown as it stands, an empty one included;
 * anything else carries no words meant for the member.
 */
export function toCommandError(reason: unknown): AgentCommandError {
  return new AgentCommandError(typeof reason === 'string' ? reason : NO_REASON_TEXT);
}

export type CommandArgs = Readonly<Record<string, unknown>>;

/**
 * Calls one back-end command and checks its answer against `record`. There is
 * no time-out and no retry: the back end answers every call exactly once.
 */
export async function callCommand<Schema extends z.ZodMiniType>(
  name: string,
  record: Schema,
  args: CommandArgs = {},
): Promise<z.output<Schema>> {
  let answer: unknown;
  try {
    answer = await invoke(name, args);
  } catch (reason) {
    throw toCommandError(reason);
  }
  const checked = record.safeParse(answer);
  if (!checked.success) {
    // No part of a mismatched answer is used, however small the mismatch.
    throw new AgentCommandError(UNEXPECTED_RESPONSE_TEXT);
  }
  return checked.data;
}
