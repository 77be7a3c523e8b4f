import { ActiveCatalogueGate } from '../i18n/CatalogueGate';
import { ThemeProvider } from '../theme/ThemeProvider';
import { RootPlaceholderView } from './RootPlaceholderView';

/** Before sign-in there is no tenant configuration: defaults, stored or boot language. */
const NO_TENANT_CONFIGURATION: Readonly<Record<string, unknown>> = Object.freeze({});

/**
 * The root view. The session provider and the boot gate take the place of
 * the placeholder: while the session loads they render nothing, so the boot
 * surface stays, and the first view they mount hides it.
 */
export function AppRoot() {
  return (
    <ThemeProvider configuration={NO_TENANT_CONFIGURATION}>
      <ActiveCatalogueGate>
        <RootPlaceholderView />
      </ActiveCatalogueGate>
    </ThemeProvider>
  );
}
