import { Component, Fragment, type ComponentChildren } from 'preact';
import { agentApi } from './api/agent.ts';
import type { ViewName } from './viewSelection.ts';

export const VIEW_FAILED_TEXT =
  'Vostrel Halyx could not show this window. Try again, and if it keeps happening, restart the app.';

interface Props {
  /** The name the back end logs a failure of this view under. */
  readonly view: ViewName;
  readonly children: ComponentChildren;
}

interface State {
  readonly failed: boolean;
  /** Counts the tries so that each one mounts the view from scratch. */
  readonly attempt: number;
}

/** Shows the view, or a way to try again when rendering it throws. */
export class ViewFailureBoundary extends Component<Props, State> {
  override state: State = { failed: false, attempt: 0 };

  override componentDidCatch(error: unknown): void {
    // The page has no other log: the back end records the failure, and the
    // console keeps the details for someone inspecting the page.
    console.error(error);
    agentApi.recordViewFailure(this.props.view).catch(() => undefined);
    this.setState({ failed: true });
  }

  private readonly tryAgain = (): void => {
    this.setState((previous) => ({ failed: false, attempt: previous.attempt + 1 }));
  };

  override render() {
    if (this.state.failed) {
      return (
        <main class="view-failed">
          <p role="alert">{VIEW_FAILED_TEXT}</p>
          <button type="button" class="button button-primary" onClick={this.tryAgain}>
            Try Again
          </button>
        </main>
      );
    }
    return <Fragment key={this.state.attempt}>{this.props.children}</Fragment>;
  }
}
