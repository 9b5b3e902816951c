import * as z from 'zod/mini';
import { invoke } from '../bridge.ts';
import { AgentCommandError, callCommand, toCommandError, UNEXPECTED_RESPONSE_TEXT } from '../commands.ts';
import { AuditPage, ChainCheck, KeyBundle, MemberDay, Organization, ScreenshotRef, TeamMember } from './deskRecords.ts';
import { DeskAccount } from './records.ts';

// The owner desk. The back end relays each read to one allow-listed server
// path, so the paths are built here and nowhere else.

const done = z.null();

/** One read of the desk's server through `desk_read`, checked against `record`. */
export function readDeskPage<Schema extends z.ZodMiniType>(path: string, record: Schema): Promise<z.output<Schema>> {
  return callCommand('desk_read', record, { path });
}

function isByteList(value: unknown): value is number[] {
  return Array.isArray(value) && value.every((byte) => Number.isInteger(byte) && byte >= 0 && byte <= 255);
}

/** The bytes behind `path`, which the page opens itself (sealed thumbnails). */
export async function readDeskBytes(path: string): Promise<Uint8Array> {
  let answer: unknown;
  try {
    answer = await invoke('desk_read_bytes', { path });
  } catch (reason) {
    throw toCommandError(reason);
  }
  if (answer instanceof ArrayBuffer) {
    return new Uint8Array(answer);
  }
  if (ArrayBuffer.isView(answer)) {
    return new Uint8Array(answer.buffer, answer.byteOffset, answer.byteLength);
  }
  if (isByteList(answer)) {
    return Uint8Array.from(answer);
  }
  throw new AgentCommandError(UNEXPECTED_RESPONSE_TEXT);
}

/** The audit filters; the unset ones are left out of the query. */
export interface AuditQuery {
  readonly page: number;
  readonly pageSize: number;
  readonly start?: string;
  readonly end?: string;
  readonly memberId?: string;
  readonly actions?: string;
}

/** Form-encoded, in this order: page, page_size, then whichever filters are set. */
export function auditQuery(query: AuditQuery): string {
  const params = new URLSearchParams({ page: String(query.page), page_size: String(query.pageSize) });
  const optional: [string, string | undefined][] = [
    ['start', query.start],
    ['end', query.end],
    ['member_id', query.memberId],
    ['actions', query.actions],
  ];
  for (const [key, value] of optional) {
    if (value !== undefined) {
      params.append(key, value);
    }
  }
  return params.toString();
}

export const deskApi = {
  account: (): Promise<DeskAccount | null> => callCommand('desk_account', z.nullable(DeskAccount)),

  signIn: (server: string, email: string, password: string): Promise<DeskAccount> =>
    callCommand('desk_sign_in', DeskAccount, { server, email, password }),

  signOut: (): Promise<null> => callCommand('desk_sign_out', done),

  openWindow: (): Promise<null> => callCommand('open_owner_window', done),

  openWebPanel: (): Promise<null> => callCommand('open_web_panel', done),

  organization: (): Promise<Organization> => readDeskPage('/v1/organization', Organization),

  team: (): Promise<TeamMember[]> => readDeskPage('/v1/team', z.array(TeamMember)),

  /** `day` is a date text such as 2026-12-14. */
  day: (memberId: string, day: string): Promise<MemberDay> =>
    readDeskPage(`/v1/members/${memberId}/day?${new URLSearchParams({ on: day })}`, MemberDay),

  screenshots: (memberId: string, startMs: number, endMs: number): Promise<ScreenshotRef[]> =>
    readDeskPage(
      `/v1/screenshots?${new URLSearchParams({
        member_id: memberId,
        start: new Date(startMs).toISOString(),
        end: new Date(endMs).toISOString(),
      })}`,
      z.array(ScreenshotRef),
    ),

  thumbnail: (screenshotId: string): Promise<Uint8Array> => readDeskBytes(`/v1/screenshots/${screenshotId}/thumbnail`),

  keyBundle: (): Promise<KeyBundle> => readDeskPage('/v1/organization/key', KeyBundle),

  audit: (query: AuditQuery): Promise<AuditPage> => readDeskPage(`/v1/audit?${auditQuery(query)}`, AuditPage),

  verifyChain: (): Promise<ChainCheck> => readDeskPage('/v1/audit/verify', ChainCheck),
};
