import { useRef, useState, type FormEvent } from 'react';
import { useTranslate } from '../i18n/LocaleContext';
import { useSession } from '../session/SessionProvider';
import { useSessionState } from '../session/useSessionState';
import { SESSION_BANNER_RULES } from './sessionBannerRules';
import './sessionBanner.css';

/**
 * Over the signed-in shell while this device may not sync: revoked, or a
 * local session the service rejected or that belongs to another account.
 * The last two offer signing in again with the signed-in e-mail.
 */
export function SessionBanner() {
  const t = useTranslate();
  const { session } = useSessionState();
  const { state, login } = useSession();
  const [password, setPassword] = useState('');
  const [failed, setFailed] = useState(false);
  const [submitting, setSubmitting] = useState(false);
  const inFlight = useRef(false);

  const rule = SESSION_BANNER_RULES[session];
  if (!rule) return null;
  const email = state.kind === 'authenticated' ? state.user.email : null;

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (inFlight.current || !email || password === '') return;
    inFlight.current = true;
    setSubmitting(true);
    setFailed(false);
    try {
      if (!(await login({ email, password }))) setFailed(true);
      else setPassword('');
    } catch {
      setFailed(true);
    } finally {
      inFlight.current = false;
      setSubmitting(false);
    }
  };

  return (
    <div className="n6-session-banner" role="alert" data-testid="session-banner" data-session-state={session}>
      <p>{t(rule.messageKey)}</p>
      {rule.offersSignIn && email && (
        <form className="n6-session-banner-form" onSubmit={submit}>
          <input
            data-testid="session-banner-password"
            type="password"
            autoComplete="current-password"
            aria-label={t('app.password')}
            placeholder={t('app.password')}
            value={password}
            onChange={(event) => setPassword(event.target.value)}
          />
          <button type="submit" data-testid="session-banner-sign-in" disabled={submitting || password === ''}>
            {t('offline.runtime.signIn')}
          </button>
        </form>
      )}
      {failed && (
        <p className="n6-session-banner-error" data-testid="session-banner-error">
          {t('offline.runtime.signInFailed')}
        </p>
      )}
    </div>
  );
}
