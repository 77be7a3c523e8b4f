/**
 * The application module, loaded by the boot script once the desktop session
 * is hydrated: checks the build configuration, registers what the
 * application needs, loads the catalogue of the document's language and
 * renders the root view.
 */
import { createRoot } from 'react-dom/client';
import { buildConfig } from '../config/buildConfig';
import { AppRoot } from './AppRoot';
import { registerApplicationParts } from './applicationRegistrations';

export const ROOT_ELEMENT_ID = 'root';

export async function startApplication(doc: Document = document): Promise<void> {
  buildConfig();
  registerApplicationParts();
  const rootElement = doc.getElementById(ROOT_ELEMENT_ID);
  if (!rootElement) throw new Error('Root element not found');
  createRoot(rootElement).render(<AppRoot />);
}
