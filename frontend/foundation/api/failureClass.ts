/** How a failed exchange or operation is classified by the sync engine and stored on pending operations. */
import { z } from 'zod';
import { INVALID_RESPONSE_CODE, isApiError, REQUEST_REFUSED_CODE } from './apiError';

export const FAILURE_CLASSES = [
  'network',
  'server',
  'timeout',
  'unauthorized',
  'permission',
  'conflict',
  'validation',
  'deferred',
  'unknown',
] as const;

export const FailureClassSchema = z.enum(FAILURE_CLASSES);
export type FailureClass = z.infer<typeof FailureClassSchema>;

/** The last error recorded on a pending operation. */
export const OperationLastErrorSchema = z.object({
  class: FailureClassSchema,
  code: z.string().min(1).max(128),
  at: z.iso.datetime({ offset: true }),
});
export type OperationLastError = z.infer<typeof OperationLastErrorSchema>;

/** Classes whose failures may succeed when sent again unchanged. */
export const RETRYABLE_FAILURE_CLASSES: ReadonlySet<FailureClass> = new Set<FailureClass>(['network', 'server', 'timeout']);

export function isRetryableFailureClass(failureClass: FailureClass): boolean {
  return RETRYABLE_FAILURE_CLASSES.has(failureClass);
}

export interface ClassifiedFailure {
  class: FailureClass;
  code: string;
}

/** Error codes whose class does not follow from the status: the host's own refusal and an unreadable success answer. */
const CLASS_BY_ERROR_CODE: Readonly<Record<string, FailureClass>> = {
  [REQUEST_REFUSED_CODE]: 'validation',
  [INVALID_RESPONSE_CODE]: 'unknown',
};

/** Classes by status, checked in order; the first match wins. */
const CLASS_BY_STATUS: ReadonlyArray<readonly [(status: number) => boolean, FailureClass]> = [
  [(status) => status === 0, 'network'],
  [(status) => status === 408, 'timeout'],
  [(status) => status === 401, 'unauthorized'],
  [(status) => status === 403, 'permission'],
  [(status) => status === 404, 'server'],
  [(status) => status === 429 || status >= 500, 'server'],
];

/**
 * The class and code of a failed exchange: an API error is classed by its
 * code when the code has a class of its own, otherwise by its status (code
 * "HTTP_" and the status); any other error is `unknown`, coded by its name.
 */
export function classifyFailure(error: unknown): ClassifiedFailure {
  if (!isApiError(error)) {
    const name = error instanceof Error ? error.name : '';
    return { class: 'unknown', code: name || 'ERROR' };
  }
  if (error.code !== null && Object.hasOwn(CLASS_BY_ERROR_CODE, error.code)) {
    return { class: CLASS_BY_ERROR_CODE[error.code] as FailureClass, code: error.code };
  }
  const row = CLASS_BY_STATUS.find(([matches]) => matches(error.status));
  return { class: row?.[1] ?? 'validation', code: `HTTP_${error.status}` };
}
