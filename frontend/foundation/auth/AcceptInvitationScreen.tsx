import { useRef, useState, type FormEvent } from 'react';
import { useMarkAppActive } from '../app/appActiveMarker';
import { useTranslate } from '../i18n/LocaleContext';
import type { MessageKey } from '../i18n/messageKeys';
import { brandImages } from '../theme/brandImages';
import { acceptInvitation } from '../session/invitation';
import { invitationPasswordProblem } from './invitationPassword';
import './authScreens.css';

/** Accepting an invitation: the invited person chooses a password, then signs in. */
export function AcceptInvitationScreen({
  token,
  onAccepted,
  onCancel,
}: {
  token: string;
  onAccepted: () => void;
  onCancel: () => void;
}) {
  useMarkAppActive();
  const t = useTranslate();
  const [password, setPassword] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const [errorKey, setErrorKey] = useState<MessageKey | null>(null);
  const [submitting, setSubmitting] = useState(false);
  const inFlight = useRef(false);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (inFlight.current) return;
    const problem = invitationPasswordProblem(password, confirmation);
    if (problem) {
      setErrorKey(problem);
      return;
    }
    inFlight.current = true;
    setSubmitting(true);
    setErrorKey(null);
    try {
      await acceptInvitation(token, password);
      onAccepted();
    } catch {
      setErrorKey('onboarding.acceptFailed');
    } finally {
      inFlight.current = false;
      setSubmitting(false);
    }
  };

  return (
    <main className="n6-auth-view" data-testid="accept-invitation-screen">
      <section className="n6-auth-card">
        <img className="n6-auth-brand" src={brandImages('transparent').lockup} alt="N6 Dental" />
        <form className="n6-auth-form" onSubmit={submit} noValidate>
          <header className="n6-auth-heading">
            <h1>{t('onboarding.title')}</h1>
            <p>{t('onboarding.subtitle')}</p>
          </header>
          <label className="n6-field">
            <span>{t('onboarding.password')}</span>
            <input
              data-testid="invitation-password"
              type="password"
              autoComplete="new-password"
              value={password}
              onChange={(event) => setPassword(event.target.value)}
            />
          </label>
          <label className="n6-field">
            <span>{t('onboarding.passwordConfirm')}</span>
            <input
              data-testid="invitation-password-confirm"
              type="password"
              autoComplete="new-password"
              value={confirmation}
              onChange={(event) => setConfirmation(event.target.value)}
            />
          </label>
          {errorKey && (
            <p className="n6-auth-error" role="alert" data-testid="invitation-error">
              {t(errorKey)}
            </p>
          )}
          <button className="n6-button n6-button-primary" type="submit" data-testid="invitation-submit" disabled={submitting}>
            {submitting ? t('onboarding.submitting') : t('onboarding.submit')}
          </button>
          <button className="n6-button n6-button-quiet" type="button" data-testid="invitation-cancel" onClick={onCancel}>
            {t('onboarding.cancel')}
          </button>
        </form>
      </section>
    </main>
  );
}
