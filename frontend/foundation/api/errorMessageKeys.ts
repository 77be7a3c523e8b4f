/** Which catalogue text tells the user about a failed service call. */
import type { MessageKey } from '../i18n/messageKeys';
import { INVALID_RESPONSE_CODE, NETWORK_ERROR_CODE, REQUEST_REFUSED_CODE, isApiError } from './apiError';

export const ERROR_CODE_MESSAGE_KEYS: Readonly<Record<string, MessageKey>> = {
  VALIDATION_ERROR: 'errors.VALIDATION_ERROR',
  NOT_FOUND: 'errors.NOT_FOUND',
  UNAUTHORIZED: 'errors.UNAUTHORIZED',
  FORBIDDEN: 'errors.FORBIDDEN',
  PERMISSION_DENIED: 'errors.FORBIDDEN',
  CONFLICT: 'errors.CONFLICT',
  INTERNAL_ERROR: 'errors.INTERNAL_ERROR',
  DATABASE_ERROR: 'errors.INTERNAL_ERROR',
  RATE_LIMITED: 'errors.RATE_LIMITED',
  PAYLOAD_TOO_LARGE: 'errors.PAYLOAD_TOO_LARGE',
  REQUEST_TIMEOUT: 'errors.REQUEST_TIMEOUT',
  UNSUPPORTED_API_VERSION: 'errors.UNSUPPORTED_API_VERSION',
  PREVIEW_WRITE_BLOCKED: 'errors.PREVIEW_WRITE_BLOCKED',
  [NETWORK_ERROR_CODE]: 'errors.NETWORK',
  [REQUEST_REFUSED_CODE]: 'errors.REQUEST_REFUSED',
  [INVALID_RESPONSE_CODE]: 'errors.INVALID_RESPONSE',
};

/** The message key for an error's service code; a call without a response reads as a network failure. */
export function errorMessageKey(error: unknown): MessageKey | undefined {
  if (!isApiError(error)) return undefined;
  if (error.code !== null && Object.hasOwn(ERROR_CODE_MESSAGE_KEYS, error.code)) return ERROR_CODE_MESSAGE_KEYS[error.code];
  return error.status === 0 ? 'errors.NETWORK' : undefined;
}
