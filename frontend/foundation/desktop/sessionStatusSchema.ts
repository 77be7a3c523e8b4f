import { z } from 'zod';

/** Result of the host command `session_status`. */
export const SessionStatusSchema = z.object({
  hasSession: z.boolean(),
  hasCsrf: z.boolean(),
  readableCookies: z.record(z.string(), z.unknown()).nullish(),
});

export type SessionStatus = z.infer<typeof SessionStatusSchema>;
