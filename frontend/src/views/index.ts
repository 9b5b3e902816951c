import { Component, type ComponentType, h } from 'preact';
import type { ViewName } from '../viewSelection.ts';
import { PopoverView } from './PopoverView.tsx';

// The popover is the view every start waits on, so it alone is part of the
// page's first script. The other windows each fetch their own code when they
// open, and the popover's web process never parses or keeps it.

interface LoadedViewProps {
  readonly load: () => Promise<ComponentType>;
}

type LoadedViewState =
  | { readonly kind: 'loading' }
  | { readonly kind: 'loaded'; readonly View: ComponentType }
  | { readonly kind: 'failed'; readonly error: unknown };

/**
 * Fetches the view's code when mounted and shows it once it is there. A fetch
 * that fails is thrown from render, so the view failure boundary reports it
 * and offers to try again like any other failing view; trying again mounts
 * this afresh, which fetches again.
 */
class LoadedView extends Component<LoadedViewProps, LoadedViewState> {
  override state: LoadedViewState = { kind: 'loading' };

  override componentDidMount(): void {
    this.props.load().then(
      (View) => this.setState({ kind: 'loaded', View }),
      (error: unknown) => this.setState({ kind: 'failed', error }),
    );
  }

  override render() {
    const { state } = this;
    if (state.kind === 'failed') {
      throw state.error;
    }
    return state.kind === 'loaded' ? h(state.View, null) : null;
  }
}

function loadedView(load: () => Promise<ComponentType>): ComponentType {
  return function View() {
    return h(LoadedView, { load });
  };
}

export const VIEWS: Readonly<Record<ViewName, ComponentType>> = {
  popover: PopoverView,
  today: loadedView(() => import('./TodayView.tsx').then((module) => module.TodayView)),
  preview: loadedView(() => import('./PreviewView.tsx').then((module) => module.PreviewView)),
  owner: loadedView(() => import('./OwnerView.tsx').then((module) => module.OwnerView)),
};
