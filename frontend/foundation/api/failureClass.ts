/** How a failed exchange or operation is classified by the sync engine and stored on pending operations. */
import { z } from 'zod';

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
