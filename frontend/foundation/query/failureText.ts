/**
 * Which catalogue text a screen shows for a failed service call: a text the
 * screen gives for the failure's service code, else the common text of that
 * code (or of a call that got no answer), else the screen's own fallback.
 */
import { isApiError } from '../api/apiError';
import { errorMessageKey } from '../api/errorMessageKeys';
import type { MessageKey } from '../i18n/messageKeys';

export function failureMessageKey(
  error: unknown,
  fallback: MessageKey,
  byCode: Readonly<Record<string, MessageKey>> = {},
): MessageKey {
  if (isApiError(error) && error.code !== null && Object.hasOwn(byCode, error.code)) return byCode[error.code] ?? fallback;
  return errorMessageKey(error) ?? fallback;
}

/** The failure's own message text (the service's), for the rules that read it. */
export function failureMessage(error: unknown): string {
  return error instanceof Error ? error.message : '';
}
