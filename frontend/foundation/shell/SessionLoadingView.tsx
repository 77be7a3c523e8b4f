import { useMarkAppActive } from '../app/appActiveMarker';
import { useTranslate } from '../i18n/LocaleContext';
import { brandImages } from '../theme/brandImages';
import { DentalBootFrame } from './DentalBootFrame';
import { isDentalPath } from './dentalPaths';
import '../auth/authScreens.css';

export const SESSION_LOADING_TEST_ID = 'app-loading';

/** Shown while the signed-in runtime's code loads: the dental boot frame on dental paths. */
export function SessionLoadingView({ path }: { path: string }) {
  if (isDentalPath(path)) return <DentalBootFrame path={path} testId={SESSION_LOADING_TEST_ID} role="status" />;
  return <PlainSessionLoading />;
}

function PlainSessionLoading() {
  useMarkAppActive();
  const t = useTranslate();
  return (
    <div className="n6-brand-progress" data-testid={SESSION_LOADING_TEST_ID} role="status" aria-busy="true">
      <img src={brandImages('light').mark} alt="" width={60} height={60} />
      <div className="n6-progress" aria-hidden="true" />
      <p>{t('app.loadingSession')}</p>
    </div>
  );
}
