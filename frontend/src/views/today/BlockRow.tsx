import type { Block } from '../../api/records.ts';
import { Icon } from '../../components/Icon.tsx';
import { blockMinutes, blockState, timeOfDay } from '../../plan/arithmetic.ts';
import { blockTags } from '../../plan/blockEdit.ts';
import { minutesText } from '../../presentation.ts';

// One block of a list, with its times, state and tags.

const PRIVATE_TOOLTIP =
  'Only you see this block. Your owner and admins see that you are on a break while it happens, and one total of breaks for the day. Never its name.';

interface Props {
  readonly block: Block;
  /** The minute of the day; the routine editor passes −1, so every block is "later". */
  readonly minute: number;
  readonly running: boolean;
  readonly loggedSeconds?: number | undefined;
  readonly onEdit: (block: Block) => void;
}

export function BlockRow({ block, minute, running, loggedSeconds, onEdit }: Props) {
  const state = blockState(block, minute);
  const start = timeOfDay(block.start);
  const span =
    state === 'now'
      ? `${start} to ${timeOfDay(block.end)} · ${minutesText(block.end - minute)} left`
      : `${start} to ${timeOfDay(block.end)} · ${minutesText(blockMinutes(block))}`;
  return (
    <li class={`block-row block-${state}${block.kind === 'work' ? '' : ' block-break'}`}>
      <span class="block-start plan-meta">{start}</span>
      <div class="stack-tight">
        <div class="line">
          <span class="headline">{block.name}</span>
          {state === 'now' ? <span class="tag tag-strong">Now</span> : null}
        </div>
        <span class="plan-meta">{span}</span>
        <div class="line">
          {blockTags(block, minute, running, loggedSeconds).map((tag) => (
            <span key={tag} class="tag">
              {tag}
            </span>
          ))}
          {block.kind === 'work' ? null : (
            <button type="button" class="tag" title={PRIVATE_TOOLTIP}>
              <Icon name="lock" size={12} />
              Only on this computer
            </button>
          )}
        </div>
      </div>
      <button type="button" class="button" aria-label={`Edit ${block.name}`} onClick={() => onEdit(block)}>
        Edit
      </button>
    </li>
  );
}
