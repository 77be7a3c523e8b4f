/** How the sync engine reads a failed cycle: its failure record, whether it pauses, and whether it was a not-found. */
import { isApiError } from '../../foundation/api/apiError';
import { classifyFailure, type FailureClass } from '../../foundation/api/failureClass';
import { errorCode } from '../../foundation/contract/errorCodeContract';
import { UNSUPPORTED_API_VERSION } from '../../foundation/session/apiVersion';

export const SYNC_NOT_ALLOWED = 'SYNC_NOT_ALLOWED';
export const SYNC_FAILED_CODE = 'SYNC_FAILED';
/** The service refused a push for the policy lease it carried (unknown, expired or revoked). */
export const LEASE_INVALID = errorCode('LEASE_INVALID');
const FAILURE_CODE_MAX = 128;

export interface SyncFailureRecord {
  class: FailureClass;
  code: string;
  at: string;
}

export interface ClassifiedSyncError {
  class: FailureClass;
  code: string;
  /** The engine waits for a trigger instead of retrying on a timer. */
  pause: boolean;
  notFound: boolean;
}

export function syncNotAllowedError(): Error {
  return new Error(SYNC_NOT_ALLOWED);
}

export function classifySyncError(error: unknown): ClassifiedSyncError {
  if (error instanceof Error && error.message === SYNC_NOT_ALLOWED) {
    return { class: 'unauthorized', code: SYNC_NOT_ALLOWED, pause: true, notFound: false };
  }
  if (isLeaseInvalid(error)) return { class: 'permission', code: LEASE_INVALID, pause: false, notFound: false };
  const { class: failureClass, code } = classifyFailure(error);
  const status = isApiError(error) ? error.status : null;
  return { class: failureClass, code, pause: status === 401, notFound: status === 404 };
}

export function isLeaseInvalid(error: unknown): boolean {
  return isApiError(error) && error.code === LEASE_INVALID;
}

/** The service says it does not speak this push protocol: the only answer that falls back to the older flush. */
export function isUnsupportedApiVersion(error: unknown): boolean {
  return isApiError(error) && error.code === UNSUPPORTED_API_VERSION;
}

export function failureRecordOf(classified: { class: FailureClass; code: string }, at: Date): SyncFailureRecord {
  const code = classified.code.trim().slice(0, FAILURE_CODE_MAX);
  return { class: classified.class, code: code === '' ? SYNC_FAILED_CODE : code, at: at.toISOString() };
}
