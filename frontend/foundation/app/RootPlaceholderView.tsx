import { useTranslate } from '../i18n/LocaleContext';
import { useMarkAppActive } from './appActiveMarker';

/**
 * The view shown in place of sign-in and the workspace until the session
 * provider and boot gate arrive in this client.
 */
export function RootPlaceholderView() {
  useMarkAppActive();
  const t = useTranslate();
  return (
    <main className="n6-root-placeholder" data-testid="app-root-placeholder">
      <h1>{t('app.welcome')}</h1>
      <p>{t('screen.placeholder.body')}</p>
    </main>
  );
}
