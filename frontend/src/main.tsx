import './faces.ts';
import './styles.css';
import { options, render } from 'preact';
import { agentApi } from './api/agent.ts';
import { withInjectedFaults } from './testing/injectedFaults.tsx';
import { selectView } from './viewSelection.ts';
import { VIEWS } from './views/index.ts';
import { ViewFailureBoundary } from './ViewFailureBoundary.tsx';

// Only the popover's window can have a system backdrop. The view does not wait
// for the answer: the class arrives whenever it does, and any failure leaves
// the body opaque.
function showWindowMaterial(): void {
  agentApi.hasWindowMaterial().then(
    (hasMaterial) => document.body.classList.toggle('has-material', hasMaterial),
    () => document.body.classList.remove('has-material'),
  );
}

function start(): void {
  const root = document.getElementById('root');
  if (root === null) {
    throw new Error('The agent window has no root element.');
  }
  const view = selectView(window.location.search);
  if (view === 'popover') {
    showWindowMaterial();
    // The popover's window stays unmapped until its content has reported its
    // height, and an unmapped page paints no frames: effects that waited for
    // the next frame would each wait for Preact's fallback timer instead.
    options.requestAnimationFrame = (flush) => void setTimeout(flush);
  }
  const View = import.meta.env.MODE === 'browser-tests' ? withInjectedFaults(VIEWS[view]) : VIEWS[view];
  render(
    <ViewFailureBoundary view={view}>
      <View />
    </ViewFailureBoundary>,
    root,
  );
}

start();
