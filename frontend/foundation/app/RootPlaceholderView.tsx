import { useTranslate } from '../i18n/LocaleContext';
import { brandImages } from '../theme/brandImages';
import { useMarkAppActive } from './appActiveMarker';
import './rootPlaceholder.css';

/**
 * The view shown in place of sign-in and the workspace until the session
 * provider and boot gate arrive in this client.
 */
export function RootPlaceholderView() {
  useMarkAppActive();
  const t = useTranslate();
  return (
    <main className="n6-root-placeholder" data-testid="app-root-placeholder">
      <img src={brandImages('light').mark} alt="" width={60} height={60} />
      <h1>{t('app.welcome')}</h1>
      <p>{t('screen.placeholder.body')}</p>
    </main>
  );
}
