/** Test helper: the code of the key error a promise fails with, or what else happened. */
import { KeyError } from './keyErrors';

export async function keyErrorCodeOf(work: Promise<unknown>): Promise<string> {
  try {
    await work;
  } catch (error) {
    return error instanceof KeyError ? error.code : `other: ${String(error)}`;
  }
  return 'no failure';
}
