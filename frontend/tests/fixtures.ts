import type { AgentStatus, AgentTotals, Block, TodayPlan } from '../src/api/records.ts';

// Answers as a healthy back end gives them; tests change what they are about.

export function status(change: Partial<AgentStatus> = {}): AgentStatus {
  return {
    enrolled: true,
    organizationName: 'Acme',
    memberName: 'Dana Reyes',
    serverHost: 'time.acme.example',
    fingerprint: 'AB12 CD34 EF56 7890',
    captureTemplate: 'every_10_min',
    running: false,
    startedAtMs: null,
    note: null,
    todaySeconds: 3600,
    captureState: 'active',
    appUsage: 'on',
    lastCaptureAtMs: null,
    pending: { entries: 0, screenshots: 0 },
    rejected: [],
    deviceRevoked: false,
    syncProblem: null,
    connection: 'online',
    stateProblem: null,
    update: 'none',
    nameNotice: false,
    rename: 'none',
    autoStop: null,
    version: '0.6.8',
    ...change,
  };
}

export function totals(change: Partial<AgentTotals> = {}): AgentTotals {
  return { period: 'week', seconds: 36_000, source: 'all_computers', asOfMs: 1_800_000_000_000, ...change };
}

export function block(change: Partial<Block> = {}): Block {
  return {
    id: '6f1c1b9e-0b7a-4d0e-9c55-0f5d1c2a3b4c',
    name: 'Deep work',
    kind: 'work',
    start: 540,
    end: 660,
    placement: 'flexible',
    pomodoro: null,
    part: null,
    shortened: false,
    ...change,
  };
}

export function plan(change: Partial<TodayPlan> = {}): TodayPlan {
  return {
    blocks: [block()],
    routineId: null,
    edited: false,
    openBreak: null,
    minimum: null,
    noticeAccepted: true,
    breakSecondsToday: 0,
    loggedSeconds: {},
    ...change,
  };
}
