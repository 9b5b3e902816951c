import { z } from 'zod';
import { callCommand } from '../commands.ts';
import type { ViewName } from '../viewSelection.ts';

// Wrappers of the agent's own commands. Views call these, never `callCommand`
// with a command name of their own.

export const agentApi = {
  /** Whether the popover's window has a system backdrop behind its rounded frame. */
  hasWindowMaterial: (): Promise<boolean> => callCommand('has_window_material', z.boolean()),

  /** Asks the back end to log that a view failed to render. */
  recordViewFailure: (view: ViewName): Promise<null> =>
    callCommand('record_view_failure', z.null(), { view }),
};
