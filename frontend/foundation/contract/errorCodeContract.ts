/**
 * The error codes both programs use, read from contract/errorCodes.json: the
 * codes of HTTP error answers and of refused or deferred pushed operations
 * that the client reads. `errorCode` returns the code only when the contract
 * holds it, so a mistyped code fails where it is written.
 */
import { z } from 'zod';
import contractFile from '../../../contract/errorCodes.json';

export interface ErrorCodeEntry {
  code: string;
  httpStatus: number | null;
  pushOutcome: 'rejected' | 'conflicted' | 'deferred' | null;
}

const FileSchema = z
  .object({
    codes: z.array(
      z
        .object({
          code: z.string().regex(/^[A-Z][A-Z0-9_]*$/),
          httpStatus: z.number().int().min(400).max(599).optional(),
          pushOutcome: z.enum(['rejected', 'conflicted', 'deferred']).optional(),
          meaning: z.string().min(1),
        })
        .strict()
        .refine((entry) => entry.httpStatus !== undefined || entry.pushOutcome !== undefined, 'a code is an HTTP answer, a push outcome or both'),
    ),
  })
  .strict();

export function readErrorCodes(file: unknown): readonly ErrorCodeEntry[] {
  return FileSchema.parse(file).codes.map((entry) => ({ code: entry.code, httpStatus: entry.httpStatus ?? null, pushOutcome: entry.pushOutcome ?? null }));
}

export const ERROR_CODES: readonly ErrorCodeEntry[] = readErrorCodes(contractFile);

const KNOWN: ReadonlySet<string> = new Set(ERROR_CODES.map((entry) => entry.code));

/** `code`, after checking that the contract holds it. */
export function errorCode<Code extends string>(code: Code): Code {
  if (!KNOWN.has(code)) throw new Error(`${code} is not in contract/errorCodes.json`);
  return code;
}
