import { useMarkAppActive } from '../app/appActiveMarker';
import { useTranslate } from '../i18n/LocaleContext';
import { brandImages } from '../theme/brandImages';
import '../auth/authScreens.css';

/** The service answered the session call with a server error; retry loads again. */
export function SessionUnavailableScreen({ onRetry }: { onRetry: () => void }) {
  useMarkAppActive();
  const t = useTranslate();
  return (
    <main className="n6-auth-view" data-testid="session-unavailable-screen">
      <section className="n6-state-panel">
        <img src={brandImages('light').mark} alt="" width={48} height={48} />
        <h1>{t('app.sessionUnavailable')}</h1>
        <p>{t('app.loginFailed')}</p>
        <button className="n6-button n6-button-primary n6-button-wide" type="button" data-testid="session-unavailable-retry" onClick={onRetry}>
          {t('state.error.retry')}
        </button>
      </section>
    </main>
  );
}
