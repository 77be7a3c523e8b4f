/** The checks the invitation screen makes before sending the chosen password. */
import type { MessageKey } from '../i18n/messageKeys';

export const MIN_PASSWORD_LENGTH = 12;

/** Counts characters, not UTF-16 code units, as the service does. */
function characterCount(text: string): number {
  return [...text].length;
}

export function invitationPasswordProblem(password: string, confirmation: string): MessageKey | null {
  if (characterCount(password) < MIN_PASSWORD_LENGTH) return 'onboarding.passwordTooShort';
  if (password !== confirmation) return 'onboarding.passwordMismatch';
  return null;
}
