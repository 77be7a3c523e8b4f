import type { ReactNode } from 'react';
import { ActiveCatalogueGate } from '../i18n/CatalogueGate';
import { ThemeProvider } from '../theme/ThemeProvider';
import { BrandProgress } from './BrandProgress';

/**
 * Theme and catalogue around the views before the signed-in runtime. The
 * language is the configuration's, else the stored one, else the document's.
 */
export function PreSignInFrame({
  configuration,
  fallbackTestId = 'anonymous-locale-catalog-gate',
  children,
}: {
  configuration: Readonly<Record<string, unknown>>;
  fallbackTestId?: string;
  children: ReactNode;
}) {
  return (
    <ThemeProvider configuration={configuration}>
      <ActiveCatalogueGate fallback={<BrandProgress testId={fallbackTestId} />}>{children}</ActiveCatalogueGate>
    </ThemeProvider>
  );
}
