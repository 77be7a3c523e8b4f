/** How a failed sign-in is reported to the form. */
import { isApiError } from '../api/apiError';

export const LOGIN_ERROR_CODES = [
  'RATE_LIMITED',
  'INVALID_INPUT',
  'INVALID_CREDENTIALS',
  'LOGIN_FAILED',
  'OFFLINE_ACCOUNT_MISMATCH',
] as const;
export type LoginErrorCode = (typeof LOGIN_ERROR_CODES)[number];

/** A failed `login`; the message is the code. */
export class LoginError extends Error {
  readonly code: LoginErrorCode;

  constructor(code: LoginErrorCode) {
    super(code);
    this.name = 'LoginError';
    this.code = code;
  }
}

const LOGIN_STATUS_CODES: ReadonlyArray<readonly [readonly number[], LoginErrorCode]> = [
  [[429], 'RATE_LIMITED'],
  [[400], 'INVALID_INPUT'],
  [[401, 403], 'INVALID_CREDENTIALS'],
];

/** 429 → RATE_LIMITED, 400 → INVALID_INPUT, 401/403 → INVALID_CREDENTIALS, anything else → LOGIN_FAILED. */
export function loginErrorCode(error: unknown): LoginErrorCode {
  if (error instanceof LoginError) return error.code;
  if (!isApiError(error)) return 'LOGIN_FAILED';
  return LOGIN_STATUS_CODES.find(([statuses]) => statuses.includes(error.status))?.[1] ?? 'LOGIN_FAILED';
}
