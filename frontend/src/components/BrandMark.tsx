const WAVE_HEIGHT = 17;

/** The product's mark for the top bars of the Today and owner windows. */
export function BrandMark() {
  return (
    <span class="brand-mark">
      <svg
        class="brand-wave"
        viewBox="32 88 192 88"
        height={WAVE_HEIGHT}
        width={(WAVE_HEIGHT * 192) / 88}
        fill="none"
        aria-hidden="true"
        focusable="false"
      >
        <path
          d="M40,150 C64,150 70,96 98,96 C126,96 132,168 160,168 C186,168 192,118 216,118"
          stroke="var(--color-accent)"
          stroke-width="16"
          stroke-linecap="round"
        />
      </svg>
      <span class="brand-name">vostrel</span>
      <span class="brand-tag">Halyx</span>
    </span>
  );
}
