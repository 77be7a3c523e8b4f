import { CatalogueGate } from '../i18n/CatalogueGate';
import { localeOfConfiguration } from '../i18n/locale';
import { useSession } from '../session/SessionProvider';
import { ThemeProvider } from '../theme/ThemeProvider';
import { AppShell } from './AppShell';
import { useAppLocation } from './appLocation';
import { BrandProgress } from './BrandProgress';
import { DentalBootFrame } from './DentalBootFrame';
import { isDentalPath } from './dentalPaths';
import { ShellErrorBoundary } from './ShellErrorBoundary';
import { configurationUsable } from './usableWorkspace';

/** Configuration, catalogue and theme before the shell; a failing shell is replaced by an alert. */
export function ShellGate() {
  const session = useSession();
  const { path } = useAppLocation();
  if (session.state.kind !== 'authenticated') return null;
  const dentalPath = isDentalPath(path);
  if (dentalPath && !configurationUsable(session)) return <DentalBootFrame path={path} testId="dental-config-boot" />;
  const catalogueFallback = dentalPath ? (
    <DentalBootFrame path={path} testId="shell-locale-catalog-gate" />
  ) : (
    <BrandProgress testId="shell-locale-catalog-gate" />
  );
  return (
    <CatalogueGate locale={localeOfConfiguration(session.configuration)} fallback={catalogueFallback}>
      <ThemeProvider configuration={session.configuration}>
        <ShellErrorBoundary>
          <AppShell />
        </ShellErrorBoundary>
      </ThemeProvider>
    </CatalogueGate>
  );
}
