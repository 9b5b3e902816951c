import { deskApi } from '../../api/desk.ts';
import { clockTime, durationText } from '../../presentation.ts';
import { DeskSection, useDeskLoader } from './deskLoader.tsx';
import { minimumText, NOW_TEXTS, screenshotLines } from './ownerTexts.ts';

// The organization's team with today's and this week's time.

const REFRESH_MS = 60_000;

const against = (seconds: number, minimum: number | null): string =>
  minimum === null ? durationText(seconds) : `${durationText(seconds)} of ${durationText(minimum)}`;

export function TeamTab({ onMember }: { readonly onMember: (memberId: string, name: string) => void }) {
  const loader = useDeskLoader(() => Promise.all([deskApi.organization(), deskApi.team()]), [], REFRESH_MS);
  return (
    <section class="stack" aria-labelledby="team-heading">
      <h1 id="team-heading" class="plan-title">
        Team
      </h1>
      <DeskSection loader={loader}>
        {([organization, team], at) => (
          <>
            <p class="plan-meta">
              {[
                organization.name,
                organization.timezone,
                ...(organization.minimum === null ? [] : [minimumText(organization.minimum)]),
              ].join(' · ')}
            </p>
            <p class="plan-meta">Updated {clockTime(at)}</p>
            {team.length === 0 ? (
              <p class="callout">No engineers yet. Invite them from the web panel.</p>
            ) : (
              <div class="scroll-x">
                <table class="plan-table" style={{ minWidth: '640px' }}>
                  <thead>
                    <tr>
                      <th>Engineer</th>
                      <th>Now</th>
                      <th style={{ textAlign: 'right' }}>Today</th>
                      <th style={{ textAlign: 'right' }}>This week</th>
                      <th style={{ textAlign: 'right' }}>Breaks</th>
                      <th style={{ textAlign: 'left' }}>Screenshots</th>
                    </tr>
                  </thead>
                  <tbody>
                    {team.map((member) => (
                      <tr key={member.member_id}>
                        <td>
                          <button
                            type="button"
                            class="link-button"
                            onClick={() => onMember(member.member_id, member.display_name)}
                          >
                            {member.display_name}
                          </button>
                        </td>
                        <td>{NOW_TEXTS[member.now]}</td>
                        <td class="tabular" style={{ textAlign: 'right' }}>
                          {against(member.today_seconds, member.today_minimum_seconds)}
                        </td>
                        <td class="tabular" style={{ textAlign: 'right' }}>
                          {against(member.week_seconds, member.week_minimum_seconds)}
                        </td>
                        <td class="tabular" style={{ textAlign: 'right' }}>
                          {durationText(member.break_seconds_today)}
                        </td>
                        <td style={{ textAlign: 'left', whiteSpace: 'pre-line' }}>
                          {screenshotLines(member).join('\n')}
                        </td>
                      </tr>
                    ))}
                  </tbody>
                </table>
              </div>
            )}
          </>
        )}
      </DeskSection>
      <p class="callout">
        Breaks show as a total. Engineers keep the names of their meal and personal blocks to themselves.
      </p>
    </section>
  );
}
