import type { ReactNode } from 'react';
import { useMarkAppActive } from '../app/appActiveMarker';
import { useTranslate } from '../i18n/LocaleContext';
import type { MessageKey } from '../i18n/messageKeys';
import { brandImages } from '../theme/brandImages';
import { AuthBackgroundVideo } from './AuthBackgroundVideo';
import { LoginForm } from './LoginForm';
import './authScreens.css';

/** The sign-in view: background, brand and the sign-in form, with an optional notice and header above it. */
export function LoginView({ noticeKey, header }: { noticeKey?: MessageKey; header?: ReactNode }) {
  useMarkAppActive();
  const t = useTranslate();
  return (
    <main className="n6-auth-view" data-testid="login-view">
      <AuthBackgroundVideo />
      {header}
      <section className="n6-auth-card">
        <img className="n6-auth-brand" src={brandImages('transparent').lockup} alt="N6 Dental" />
        {noticeKey && (
          <p className="n6-auth-notice" role="status">
            {t(noticeKey)}
          </p>
        )}
        <LoginForm />
      </section>
    </main>
  );
}
