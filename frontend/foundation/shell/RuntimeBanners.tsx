import { SessionBanner } from '../auth/SessionBanner';
import { useTranslate } from '../i18n/LocaleContext';
import { shellParts } from './shellParts';

/**
 * The signed-in runtime's banners, in their order: offline data stale, the
 * session states that stop syncing, the program update, and an API version
 * the service no longer serves. Shown at the top of the shell frame.
 */
export function RuntimeBanners({ apiVersionSupported }: { apiVersionSupported: boolean }) {
  const t = useTranslate();
  const { OfflineStaleBanner, DesktopUpdateBanner } = shellParts();
  return (
    <div className="n6-shell-banners">
      {OfflineStaleBanner && <OfflineStaleBanner />}
      <SessionBanner />
      {DesktopUpdateBanner && <DesktopUpdateBanner />}
      {!apiVersionSupported && (
        <div className="n6-shell-banner n6-shell-banner-danger" role="alert" data-testid="unsupported-shell-banner">
          {t('offline.shellUnsupported')}
        </div>
      )}
    </div>
  );
}
