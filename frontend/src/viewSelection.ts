/** The four views of the page, by the name a failure of each is reported under. */
export type ViewName = 'popover' | 'today' | 'preview' | 'owner';

const WINDOW_VIEWS: ReadonlySet<string> = new Set<ViewName>(['today', 'preview', 'owner']);

function isWindowView(value: string | null): value is Exclude<ViewName, 'popover'> {
  return value !== null && WINDOW_VIEWS.has(value);
}

/**
 * Picks the view from the page's query string. The match is exact and
 * case-sensitive; the tray popover's window loads the page without a query,
 * so everything else falls back to the popover.
 */
export function selectView(search: string): ViewName {
  const value = new URLSearchParams(search).get('view');
  return isWindowView(value) ? value : 'popover';
}
