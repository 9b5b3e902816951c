// Stands in for the screenshot preview until it is built.
export function PreviewView() {
  return (
    <main class="plan-main">
      <h1 class="plan-title">Screenshot preview</h1>
    </main>
  );
}
