// Stands in for the tray popover until the popover's screens are built.
export function PopoverView() {
  return (
    <main class="window">
      <div class="window-content">
        <h1 class="headline">Vostrel Halyx</h1>
      </div>
    </main>
  );
}
