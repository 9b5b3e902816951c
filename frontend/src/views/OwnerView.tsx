// Stands in for the owner window until the owner desk is built.
export function OwnerView() {
  return (
    <main class="plan-main">
      <h1 class="plan-title">Owner</h1>
    </main>
  );
}
