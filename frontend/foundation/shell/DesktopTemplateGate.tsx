import { useState, type ReactNode } from 'react';
import { useMarkAppActive } from '../app/appActiveMarker';
import { desktopTemplateSupport } from '../config/desktopTemplateSupport';
import { DENTAL_DESKTOP_PRODUCT } from '../config/desktopProduct';
import { runsInDesktopHost } from '../session/desktopRuntime';
import { CatalogueGate } from '../i18n/CatalogueGate';
import { useTranslate } from '../i18n/LocaleContext';
import { localeOfConfiguration } from '../i18n/locale';
import { useSession } from '../session/SessionProvider';
import { brandImages } from '../theme/brandImages';
import { BrandProgress } from './BrandProgress';
import '../auth/authScreens.css';

/** The desktop opens dental clinics only; another workspace gets a way out. */
export function DesktopTemplateGate({ children }: { children: ReactNode }) {
  const { selectedTenantId, configuration, configurationReady } = useSession();
  const support = desktopTemplateSupport(runsInDesktopHost(), selectedTenantId, configuration, configurationReady);
  if (support === 'supported') return <>{children}</>;
  if (support === 'pending') return <BrandProgress testId="desktop-template-pending" />;
  return (
    <CatalogueGate locale={localeOfConfiguration(configuration)} fallback={<BrandProgress testId="desktop-template-pending" />}>
      <UnsupportedTemplate />
    </CatalogueGate>
  );
}

function UnsupportedTemplate() {
  useMarkAppActive();
  const t = useTranslate();
  const { state, selectedTenantId, selectTenant, logout } = useSession();
  const [signingOut, setSigningOut] = useState(false);
  const others = state.kind === 'authenticated' ? state.memberships.filter((membership) => membership.tenantId !== selectedTenantId) : [];

  const signOut = async () => {
    setSigningOut(true);
    try {
      await logout();
    } finally {
      setSigningOut(false);
    }
  };

  return (
    <main className="n6-auth-view" data-testid="desktop-unsupported-template" data-desktop-product={DENTAL_DESKTOP_PRODUCT.id}>
      <section className="n6-state-panel">
        <img src={brandImages('light').mark} alt="" width={48} height={48} />
        <h1>{t('desktop.unsupportedTemplate.title')}</h1>
        <p>{t('desktop.unsupportedTemplate.body')}</p>
        {others.map((membership) => (
          <button
            key={membership.membershipId}
            className="n6-button n6-button-secondary n6-button-wide"
            type="button"
            data-testid="desktop-unsupported-template-switch"
            onClick={() => selectTenant(membership.tenantId)}
          >
            {membership.tenantDisplayName}
          </button>
        ))}
        <button
          className="n6-button n6-button-quiet n6-button-wide"
          type="button"
          data-testid="desktop-unsupported-template-sign-out"
          disabled={signingOut}
          onClick={() => void signOut()}
        >
          {t('desktop.unsupportedTemplate.signOut')}
        </button>
      </section>
    </main>
  );
}
