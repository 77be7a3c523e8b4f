/**
 * Document ids for cached query bodies. A query can name a patient or carry a
 * search text, and document ids are stored in the clear (keys and indices are
 * never encrypted), so the id holds a SHA-256 of the query, never the query.
 */

/** JSON with object keys sorted, so equal queries give equal text whatever their key order. */
function canonicalJson(value: unknown): string {
  if (Array.isArray(value)) return `[${value.map(canonicalJson).join(',')}]`;
  if (value !== null && typeof value === 'object') {
    const entries = Object.entries(value as Record<string, unknown>)
      .filter(([, field]) => field !== undefined)
      .sort(([left], [right]) => (left < right ? -1 : left > right ? 1 : 0));
    return `{${entries.map(([key, field]) => `${JSON.stringify(key)}:${canonicalJson(field)}`).join(',')}}`;
  }
  return JSON.stringify(value) ?? 'null';
}

async function sha256Hex(text: string): Promise<string> {
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(text));
  return Array.from(new Uint8Array(digest), (byte) => byte.toString(16).padStart(2, '0')).join('');
}

/** "prefix:" followed by the hash of the query. */
export async function cachedQueryDocumentId(prefix: string, query: unknown): Promise<string> {
  return `${prefix}:${await sha256Hex(canonicalJson(query))}`;
}
