/**
 * The record's clinical description: at most 10,000 characters, and at most
 * 2,000 that are not whitespace — a change past that is taken only when it
 * does not add such characters.
 */
export const DESCRIPTION_MAX_LENGTH = 10_000;
export const DESCRIPTION_LIMIT = 2000;
export const DESCRIPTION_WARN_FROM = 1600;

export function nonWhitespaceCount(text: string): number {
  return text.replace(/\s/g, '').length;
}

export function acceptsDescriptionChange(before: string, next: string): boolean {
  if (next.length > DESCRIPTION_MAX_LENGTH) return false;
  const count = nonWhitespaceCount(next);
  return count <= DESCRIPTION_LIMIT || count <= nonWhitespaceCount(before);
}

export type CounterTone = 'normal' | 'warn' | 'limit';

export function counterTone(count: number): CounterTone {
  if (count >= DESCRIPTION_LIMIT) return 'limit';
  return count >= DESCRIPTION_WARN_FROM ? 'warn' : 'normal';
}
