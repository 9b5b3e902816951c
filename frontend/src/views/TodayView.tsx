// Stands in for the Today window until its plan, routine and screenshot pages are built.
export function TodayView() {
  return (
    <main class="plan-main">
      <h1 class="plan-title">Today</h1>
    </main>
  );
}
