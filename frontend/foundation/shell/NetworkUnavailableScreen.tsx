import { WifiOff } from 'lucide-react';
import { LoginView } from '../auth/LoginView';
import { useTranslate } from '../i18n/LocaleContext';

/** No network and no offline install: say so, and still offer sign-in below. */
export function NetworkUnavailableScreen() {
  const t = useTranslate();
  return (
    <div className="n6-fill" data-testid="network-unavailable-screen">
      <LoginView
        header={
          <section className="n6-state-panel" role="alert">
            <WifiOff size={28} strokeWidth={1.75} aria-hidden="true" />
            <h1>{t('app.networkUnavailableTitle')}</h1>
            <p>{t('errors.NETWORK')}</p>
          </section>
        }
      />
    </div>
  );
}
