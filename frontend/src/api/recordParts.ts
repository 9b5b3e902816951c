import * as z from 'zod/mini';

// The pieces that the agent's own records and the desk's relayed server
// records share: the same words on both sides mean the same thing, so they
// are checked by the same schema.

export const text = z.string();
export const num = z.number();
export const bool = z.boolean();

/** Whether a work minimum counts each day or the whole week. */
export const MinimumMode = z.enum(['day', 'week']);

/** Whether a block keeps its times when the plan around it changes. */
export const Placement = z.enum(['flexible', 'fixed']);
