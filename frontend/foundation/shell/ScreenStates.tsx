import { Lock, Sparkles } from 'lucide-react';
import { useTranslate } from '../i18n/LocaleContext';

/** The route's permission is missing or its module is off. */
export function PermissionDenied() {
  const t = useTranslate();
  return (
    <section className="n6-screen-state" data-testid="permission-denied">
      <Lock size={28} strokeWidth={1.75} aria-hidden="true" />
      <h2>{t('screen.denied.title')}</h2>
      <p>{t('screen.denied.body')}</p>
    </section>
  );
}

/** A route whose screen is not part of this version yet. */
export function RoutePlaceholder({ label }: { label: string }) {
  const t = useTranslate();
  return (
    <section className="n6-screen-state" data-testid="screen-placeholder">
      <Sparkles size={28} strokeWidth={1.75} aria-hidden="true" />
      <h2>{label}</h2>
      <p className="n6-screen-state-title">{t('screen.placeholder.title')}</p>
      <p>{t('screen.placeholder.body')}</p>
    </section>
  );
}
