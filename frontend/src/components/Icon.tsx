// Line signs drawn on a 20 × 20 grid in the current text colour. They are
// decoration: the text beside each says what it means.

export type IconName =
  | 'warning'
  | 'lock'
  | 'play'
  | 'pause'
  | 'sync'
  | 'screen'
  | 'grid'
  | 'download'
  | 'close'
  | 'trash'
  | 'folder'
  | 'check';

const PATHS: Readonly<Record<IconName, string>> = {
  warning: 'M10 2.5 L18 17 H2 Z M10 8 V11.5 M10 14.5 V14.6',
  lock: 'M5 9 H15 V17 H5 Z M7 9 V6.5 A3 3 0 0 1 13 6.5 V9',
  play: 'M6 3.5 L16 10 L6 16.5 Z',
  pause: 'M7 4 V16 M13 4 V16',
  sync: 'M16 8 A6.5 6.5 0 0 0 4.5 6 M4 3 V6.5 H7.5 M4 12 A6.5 6.5 0 0 0 15.5 14 M16 17 V13.5 H12.5',
  screen: 'M2.5 4 H17.5 V13.5 H2.5 Z M7 17 H13 M10 13.5 V17',
  grid: 'M3 3 H8.5 V8.5 H3 Z M11.5 3 H17 V8.5 H11.5 Z M3 11.5 H8.5 V17 H3 Z M11.5 11.5 H17 V17 H11.5 Z',
  download: 'M10 3 V13 M5.5 8.5 L10 13 L14.5 8.5 M3.5 17 H16.5',
  close: 'M5 5 L15 15 M15 5 L5 15',
  trash: 'M3.5 5.5 H16.5 M8 5.5 V3.5 H12 V5.5 M5 5.5 L6 17 H14 L15 5.5',
  folder: 'M2.5 5 H8 L10 7 H17.5 V16 H2.5 Z',
  check: 'M4 10.5 L8 14.5 L16 5.5',
};

export function Icon({ name, size = 18 }: { readonly name: IconName; readonly size?: number }) {
  return (
    <svg
      class={`icon icon-${name}`}
      viewBox="0 0 20 20"
      width={size}
      height={size}
      fill="none"
      stroke="currentColor"
      stroke-width="2"
      stroke-linecap="round"
      stroke-linejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      <path d={PATHS[name]} />
    </svg>
  );
}
