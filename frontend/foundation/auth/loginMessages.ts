/** Which message the sign-in form shows for a failed sign-in. */
import type { MessageKey } from '../i18n/messageKeys';
import type { LoginErrorCode } from '../session/loginErrors';

export type LoginMode = 'LOGIN_DEFAULT' | 'LOGIN_EMPLOYEE_CODE';

export const LOGIN_ERROR_MESSAGE_KEYS: Readonly<Record<LoginErrorCode, MessageKey>> = {
  RATE_LIMITED: 'app.rateLimited',
  INVALID_INPUT: 'app.invalidLoginInput',
  INVALID_CREDENTIALS: 'app.invalidCredentials',
  LOGIN_FAILED: 'app.loginFailed',
  OFFLINE_ACCOUNT_MISMATCH: 'offline.runtime.mismatch',
};

/** Bad credentials in code mode mean a bad code. */
export function loginErrorMessageKey(code: LoginErrorCode, mode: LoginMode): MessageKey {
  if (code === 'INVALID_CREDENTIALS' && mode === 'LOGIN_EMPLOYEE_CODE') return 'app.employeeCodeInvalid';
  return LOGIN_ERROR_MESSAGE_KEYS[code];
}

/** A successful answer that did not end signed in. */
export function notSignedInMessageKey(mode: LoginMode): MessageKey {
  return mode === 'LOGIN_EMPLOYEE_CODE' ? 'app.employeeCodeInvalid' : 'app.loginFailed';
}
