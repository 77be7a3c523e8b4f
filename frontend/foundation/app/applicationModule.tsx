/**
 * The application module, loaded by the boot script once the desktop session
 * is hydrated: checks the build configuration, registers what the
 * application needs, loads the catalogue of the document's language and
 * renders the root view.
 */
import { createRoot, type Root } from 'react-dom/client';
import { buildConfig } from '../config/buildConfig';
import { isCatalogueReady, loadCatalogue } from '../i18n/catalogues';
import { currentBootLocale } from '../i18n/locale';
import { AppRoot } from './AppRoot';
import { registerApplicationParts } from './applicationRegistrations';

export const ROOT_ELEMENT_ID = 'root';

/** Renders the application into the page's root element; resolves to the React root (tests unmount it). */
export async function startApplication(doc: Document = document): Promise<Root> {
  buildConfig();
  registerApplicationParts();
  const rootElement = doc.getElementById(ROOT_ELEMENT_ID);
  if (!rootElement) throw new Error('Root element not found');
  const locale = currentBootLocale(doc);
  await loadCatalogue(locale);
  if (!isCatalogueReady(locale)) throw new Error(`Active locale catalog "${locale}" is not ready`);
  const root = createRoot(rootElement);
  root.render(<AppRoot />);
  return root;
}
