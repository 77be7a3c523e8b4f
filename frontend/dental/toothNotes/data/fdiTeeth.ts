/** The permanent teeth's FDI numbers as the records check them (the chart, screens/chart/, draws them). */
import { z } from 'zod';

const PERMANENT: ReadonlySet<number> = new Set([11, 12, 13, 14, 15, 16, 17, 18, 21, 22, 23, 24, 25, 26, 27, 28, 31, 32, 33, 34, 35, 36, 37, 38, 41, 42, 43, 44, 45, 46, 47, 48]);

export function isPermanentTooth(value: unknown): value is number {
  return typeof value === 'number' && PERMANENT.has(value);
}

export const FdiToothIdSchema = z.number().int().refine(isPermanentTooth, { message: 'Not a permanent tooth number' });
