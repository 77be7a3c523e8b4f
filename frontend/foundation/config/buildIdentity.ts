/** The build's identity and the `/build.json` record that ships beside it. */
import { z } from 'zod';

/** Twelve lower-case hex digits, "-", and the UTC build time as yyyymmddThhmmssZ. */
export const BUILD_ID_PATTERN = /^[0-9a-f]{12}-\d{8}T\d{6}Z$/;

export const BUILD_ID: string = typeof __N6_BUILD_ID__ === 'string' ? __N6_BUILD_ID__ : '';

export const BuildInfoSchema = z.object({
  buildId: z.string().min(1),
  builtAt: z.string().min(1),
  version: z.literal(1),
});

export type BuildInfo = z.infer<typeof BuildInfoSchema>;

/** A valid `/build.json` record, or null. */
export function parseBuildInfo(value: unknown): BuildInfo | null {
  const result = BuildInfoSchema.safeParse(value);
  return result.success ? result.data : null;
}
