import { useMarkAppActive } from './appActiveMarker';

/** The view shown until sign-in and the workspace are available in this client. */
export function RootPlaceholderView() {
  useMarkAppActive();
  return <main data-testid="app-root-placeholder" />;
}
