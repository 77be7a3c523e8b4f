import { useTranslate } from '../i18n/LocaleContext';
import { useSession } from '../session/SessionProvider';

export const BREAK_GLASS_KIND = 'break_glass';

/** Someone from support is in this account: the first active support session is announced. */
export function SupportAccessBanner() {
  const t = useTranslate();
  const { activeSupportSessions } = useSession();
  const first = activeSupportSessions[0];
  if (!first) return null;
  const text =
    first.kind === BREAK_GLASS_KIND
      ? t('shell.impersonationBreakGlass', { admin: first.adminEmail })
      : t('shell.impersonation', { admin: first.adminEmail, mode: first.mode || 'read' });
  return (
    <div className="n6-shell-banner n6-shell-banner-warning" role="status" data-testid="impersonation-banner">
      {text}
    </div>
  );
}
