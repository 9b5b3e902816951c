import { useState } from 'preact/hooks';
import { Alert, TextField } from '../../components/parts.tsx';
import type { EnrollmentFlowControl } from './enrollmentFlow.ts';

export function EnrollmentForm({ control }: { readonly control: EnrollmentFlowControl }) {
  const [link, setLink] = useState('');
  const checking = control.flow.step === 'checking';
  const error = control.flow.step === 'idle' ? control.flow.error : null;
  const trimmed = link.trim();

  return (
    <form
      class="sheet"
      onSubmit={(event) => {
        event.preventDefault();
        if (!checking && trimmed !== '') {
          control.review(trimmed);
        }
      }}
    >
      <h1 class="sheet-title">Connect this computer</h1>
      <p class="callout">Open the invitation link you received, or paste it here.</p>
      <TextField
        id="invitation-link"
        label="Invitation link"
        type="url"
        autoComplete="off"
        placeholder="https://…/join/…"
        value={link}
        onInput={setLink}
      />
      <Alert text={error} />
      <button type="submit" class="button button-primary button-large" disabled={checking || trimmed === ''}>
        {checking ? 'Checking…' : 'Continue'}
      </button>
    </form>
  );
}
