/**
 * The client's in-memory mirror of the cookies the host lets it read
 * (in practice the CSRF cookie). Never persisted: the host's protected
 * session store holds the only lasting copy.
 */

export const CSRF_COOKIE_NAME = 'orvane_csrf';

const readableCookies = new Map<string, string>();

function textEntries(source: Record<string, unknown>): Array<[string, string]> {
  return Object.entries(source).filter(
    (entry): entry is [string, string] => entry[0] !== '' && typeof entry[1] === 'string' && entry[1] !== '',
  );
}

/** Replaces the whole map (hydration); entries with an empty name or value are skipped. */
export function replaceReadableCookies(source: Record<string, unknown> | null | undefined): void {
  readableCookies.clear();
  for (const [name, value] of textEntries(source ?? {})) readableCookies.set(name, value);
}

/**
 * Applies the `readableCookies` of an `api_request` result: every entry is
 * written and names missing from it are removed. A result without the field
 * leaves the map unchanged.
 */
export function mergeReadableCookies(source: Record<string, unknown> | null | undefined): void {
  if (source === null || source === undefined) return;
  const incoming = new Map<string, string>();
  for (const [name, value] of Object.entries(source)) {
    if (typeof value === 'string') incoming.set(name, value);
  }
  for (const name of [...readableCookies.keys()]) {
    if (!incoming.has(name)) readableCookies.delete(name);
  }
  for (const [name, value] of incoming) readableCookies.set(name, value);
}

export function readReadableCookie(name: string): string | undefined {
  return readableCookies.get(name);
}

export function clearReadableCookies(): void {
  readableCookies.clear();
}

/** A copy of the map, for diagnostics and tests. */
export function readableCookieSnapshot(): Record<string, string> {
  return Object.fromEntries(readableCookies);
}
