import { RootPlaceholderView } from './RootPlaceholderView';

/**
 * The root view. The session provider and the boot gate take this place:
 * while the session loads they render nothing, so the boot surface stays,
 * and the first view they mount hides it.
 */
export function AppRoot() {
  return <RootPlaceholderView />;
}
