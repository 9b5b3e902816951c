import type { AgentStatus, AgentTotals, Block, TodayPlan } from '../src/api/records.ts';
import * as shared from '../browser-tests/fixtures.mjs';

// The browser tests' answers of a healthy back end, typed for the unit tests.

export const status = (change: Partial<AgentStatus> = {}) => shared.status(change) as AgentStatus;
export const totals = (change: Partial<AgentTotals> = {}) => shared.totals(change) as AgentTotals;
export const block = (change: Partial<Block> = {}) => shared.block(change) as Block;
export const plan = (change: Partial<TodayPlan> = {}) => shared.plan(change) as TodayPlan;
