/**
 * Which catalogue text a screen shows for a failed service call: a text the
 * screen gives for the failure's service code (or for the same code from an
 * offline writer that applied the service's rule), else the common text of that
 * code (or of a call that got no answer), else the screen's own fallback.
 */
import { isApiError } from '../api/apiError';
import { errorMessageKey } from '../api/errorMessageKeys';
import type { MessageKey } from '../i18n/messageKeys';

/** The failure's code: the service's answer's, or that of a local check refusing with the service's code (an offline writer). */
function codeOf(error: unknown): string | null {
  if (isApiError(error)) return error.code;
  return error instanceof Error && 'code' in error && typeof error.code === 'string' ? error.code : null;
}

export function failureMessageKey(
  error: unknown,
  fallback: MessageKey,
  byCode: Readonly<Record<string, MessageKey>> = {},
): MessageKey {
  const code = codeOf(error);
  if (code !== null && Object.hasOwn(byCode, code)) return byCode[code] ?? fallback;
  return errorMessageKey(error) ?? fallback;
}

/** The failure's own message text (the service's), for the rules that read it. */
export function failureMessage(error: unknown): string {
  return error instanceof Error ? error.message : '';
}
