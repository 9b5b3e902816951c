import { describe, expect, it } from 'vitest';
import * as z from 'zod/mini';
import { AuditEntry } from '../src/api/deskRecords.ts';
import {
  ActivityEvent,
  AgentStatus,
  CapturePreview,
  ImportError,
  RoutineImportPick,
  TodayPlan,
} from '../src/api/records.ts';
import { plan, status } from './fixtures.ts';

const preview = {
  screenshotId: 'a',
  capturedAtMs: 2,
  coversFromMs: 1,
  sendsAtMs: 3,
  screens: ['data:image/jpeg;base64,AAAA', 'data:image/jpeg;base64,'],
};

describe('answers the records accept', () => {
  it.each<[string, z.ZodMiniType, unknown]>([
    ['a healthy status', AgentStatus, status()],
    ['an idle auto-stop', AgentStatus, status({ autoStop: { reason: 'idle', atMs: 1, idleMinutes: 5 } })],
    ['a sleep auto-stop', AgentStatus, status({ autoStop: { reason: 'sleep', atMs: 1, idleMinutes: null } })],
    ['fractional and negative numbers', AgentStatus, status({ todaySeconds: -1.5 })],
    ['a plan with logged seconds', TodayPlan, plan({ loggedSeconds: { a: 1, b: 2.5 } })],
    ['idle_paused with its minutes', ActivityEvent, { atMs: 1, code: 'idle_paused', idleMinutes: 3 }],
    ['another code with null', ActivityEvent, { atMs: 1, code: 'uploaded', idleMinutes: null }],
    ['two JPEG screens', CapturePreview, preview],
    ['a cancelled pick', RoutineImportPick, { status: 'cancelled' }],
    [
      'an invalid file',
      ImportError,
      {
        kind: 'invalid',
        problems: [
          { routine: null, block: 'b', issue: { code: 'outOfRange', field: 'start', minimum: 0, maximum: 1440 } },
        ],
      },
    ],
    [
      'an audit entry with a null payload',
      AuditEntry,
      {
        id: 1,
        actor_type: 'system',
        actor_name: null,
        action: 'x',
        target_name: null,
        reason: null,
        payload: null,
        created_at: 't',
      },
    ],
  ])('%s', (_case, record, answer) => {
    expect(record.safeParse(answer).success).toBe(true);
  });

  it('drops keys a record does not list, in nested records too', () => {
    const parsed = AgentStatus.parse({ ...status(), extra: 1, pending: { entries: 1, screenshots: 0, bytes: 9 } });
    expect(parsed).not.toHaveProperty('extra');
    expect(parsed.pending).toStrictEqual({ entries: 1, screenshots: 0 });
  });
});

describe('answers the records refuse', () => {
  const withoutVersion: Record<string, unknown> = { ...status() };
  delete withoutVersion['version'];

  it.each<[string, z.ZodMiniType, unknown]>([
    ['a missing key', AgentStatus, withoutVersion],
    ['a wrong type', AgentStatus, status({ todaySeconds: '60' as unknown as number })],
    ['an unknown capture state', AgentStatus, { ...status(), captureState: 'paused' }],
    ['an unknown state problem', AgentStatus, { ...status(), stateProblem: 'disk_full' }],
    [
      'an auto-stop with an extra key',
      AgentStatus,
      status({ autoStop: { reason: 'idle', atMs: 1, idleMinutes: 5, x: 1 } as never }),
    ],
    [
      'a sleep auto-stop with minutes',
      AgentStatus,
      status({ autoStop: { reason: 'sleep', atMs: 1, idleMinutes: 5 } as never }),
    ],
    [
      'a closed auto-stop with minutes',
      AgentStatus,
      status({ autoStop: { reason: 'closed', atMs: 1, idleMinutes: 0 } as never }),
    ],
    [
      'an idle auto-stop without minutes',
      AgentStatus,
      status({ autoStop: { reason: 'idle', atMs: 1, idleMinutes: null } as never }),
    ],
    [
      'an unknown auto-stop reason',
      AgentStatus,
      status({ autoStop: { reason: 'lid', atMs: 1, idleMinutes: null } as never }),
    ],
    [
      'a rejected entry with an unknown reason',
      AgentStatus,
      status({ rejected: [{ startedAtMs: 1, endedAtMs: 2, reason: 'late' as never, note: null }] }),
    ],
    ['idle_paused with null minutes', ActivityEvent, { atMs: 1, code: 'idle_paused', idleMinutes: null }],
    ['another code with minutes', ActivityEvent, { atMs: 1, code: 'timer_started', idleMinutes: 2 }],
    ['an unknown activity code', ActivityEvent, { atMs: 1, code: 'lunch', idleMinutes: null }],
    ['an activity event with an extra key', ActivityEvent, { atMs: 1, code: 'online', idleMinutes: null, x: 1 }],
    ['a PNG screen', CapturePreview, { ...preview, screens: ['data:image/png;base64,AAAA'] }],
    ['a screen without the data prefix', CapturePreview, { ...preview, screens: ['AAAA'] }],
    ['logged seconds that are not numbers', TodayPlan, plan({ loggedSeconds: { a: '1' as never } })],
    ['an unknown pick status', RoutineImportPick, { status: 'done' }],
    [
      'an unknown import issue',
      ImportError,
      { kind: 'invalid', problems: [{ routine: null, block: null, issue: { code: 'tooLong' } }] },
    ],
    [
      'an audit entry without its payload',
      AuditEntry,
      { id: 1, actor_type: 'system', actor_name: null, action: 'x', target_name: null, reason: null, created_at: 't' },
    ],
  ])('%s', (_case, record, answer) => {
    expect(record.safeParse(answer).success).toBe(false);
  });
});
