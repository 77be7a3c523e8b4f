import { useRef, useState, type FormEvent } from 'react';
import { useTranslate } from '../i18n/LocaleContext';
import type { MessageKey } from '../i18n/messageKeys';
import { loginErrorCode } from '../session/loginErrors';
import { useSession } from '../session/SessionProvider';
import { ActivationCodeInput, type ActivationCodeInputHandle } from './ActivationCodeInput';
import { emptyCodeBoxes, isCompleteCode, type CodeBoxes } from './activationCodeBoxes';
import { loginErrorMessageKey, notSignedInMessageKey, type LoginMode } from './loginMessages';

/** The sign-in form: e-mail and password, or the employee's 8-digit sign-in code. */
export function LoginForm() {
  const t = useTranslate();
  const { login } = useSession();
  const [mode, setMode] = useState<LoginMode>('LOGIN_DEFAULT');
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [boxes, setBoxes] = useState<CodeBoxes>(emptyCodeBoxes);
  const [errorKey, setErrorKey] = useState<MessageKey | null>(null);
  const [submitting, setSubmitting] = useState(false);
  const inFlight = useRef(false);
  const codeInput = useRef<ActivationCodeInputHandle>(null);

  const codeMode = mode === 'LOGIN_EMPLOYEE_CODE';
  const canSubmit = codeMode ? isCompleteCode(boxes) : email.trim() !== '' && password !== '';

  const failCode = (key: MessageKey) => {
    setErrorKey(key);
    setBoxes(emptyCodeBoxes());
    codeInput.current?.focusBox(0);
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (inFlight.current) return;
    const code = boxes.join('');
    if (codeMode && !/^\d{8}$/.test(code)) {
      failCode('app.employeeCodeInvalid');
      return;
    }
    if (!canSubmit) return;
    inFlight.current = true;
    setSubmitting(true);
    setErrorKey(null);
    try {
      const signedIn = await login(codeMode ? { activationCode: code } : { email: email.trim(), password });
      if (!signedIn) {
        if (codeMode) failCode(notSignedInMessageKey(mode));
        else setErrorKey(notSignedInMessageKey(mode));
      }
    } catch (error) {
      const key = loginErrorMessageKey(loginErrorCode(error), mode);
      if (codeMode) failCode(key);
      else setErrorKey(key);
    } finally {
      inFlight.current = false;
      setSubmitting(false);
    }
  };

  const switchMode = (next: LoginMode) => {
    setMode(next);
    setErrorKey(null);
    setPassword('');
    setBoxes(emptyCodeBoxes());
  };

  return (
    <form className="n6-auth-form" onSubmit={submit} noValidate>
      <header className="n6-auth-heading">
        <h1>{t('app.welcomeBack')}</h1>
        <p>{codeMode ? t('app.employeeCodeHelper') : t('app.signInSubtitle')}</p>
      </header>

      {codeMode ? (
        <ActivationCodeInput ref={codeInput} boxes={boxes} disabled={submitting} onChange={setBoxes} />
      ) : (
        <>
          <label className="n6-field">
            <span>{t('app.email')}</span>
            <input
              data-testid="login-email"
              type="email"
              dir="ltr"
              autoComplete="username"
              value={email}
              onChange={(event) => setEmail(event.target.value)}
            />
          </label>
          <label className="n6-field">
            <span>{t('app.password')}</span>
            <input
              data-testid="login-password"
              type="password"
              autoComplete="current-password"
              value={password}
              onChange={(event) => setPassword(event.target.value)}
            />
          </label>
        </>
      )}

      {errorKey && (
        <p className="n6-auth-error" role="alert" data-testid="login-error">
          {t(errorKey)}
        </p>
      )}

      <button className="n6-button n6-button-primary" type="submit" data-testid="login-submit" disabled={!canSubmit || submitting}>
        {submitting ? t('app.signingIn') : t('app.signIn')}
      </button>

      {codeMode ? (
        <button className="n6-button n6-button-quiet" type="button" data-testid="login-back" onClick={() => switchMode('LOGIN_DEFAULT')}>
          {t('app.loginBack')}
        </button>
      ) : (
        <button
          className="n6-button n6-button-quiet"
          type="button"
          data-testid="login-as-employee"
          onClick={() => switchMode('LOGIN_EMPLOYEE_CODE')}
        >
          {t('app.employeeLogin')}
        </button>
      )}
    </form>
  );
}
