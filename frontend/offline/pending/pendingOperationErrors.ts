/** Failures of the outbox that callers tell apart by code; the message is the code, optionally followed by ":" and a detail. */

export type PendingOperationErrorCode =
  | 'HLC_INVALID_CLOCK'
  | 'HLC_SCOPE_META_MISSING'
  | 'VALIDATION_ERROR'
  | 'PENDING_PAYLOAD_UNREADABLE';

export class PendingOperationError extends Error {
  readonly code: PendingOperationErrorCode;
  constructor(code: PendingOperationErrorCode, detail?: string, options?: { cause?: unknown }) {
    super(detail ? `${code}:${detail}` : code, options);
    this.name = 'PendingOperationError';
    this.code = code;
  }
}

export function isPendingOperationError(error: unknown, code?: PendingOperationErrorCode): error is PendingOperationError {
  return error instanceof PendingOperationError && (code === undefined || error.code === code);
}
