/** Request bodies that the client builds by hand: serialised and checked JSON text. */

function typeName(value: unknown): string {
  if (value === null) return 'null';
  if (Array.isArray(value)) return 'array';
  return typeof value;
}

/** Checks a body that should already be JSON text. */
export function assertJsonSerializedBody(body: unknown): string {
  if (typeof body !== 'string') throw new TypeError(`Expected JSON-serialized string body, got ${typeName(body)}`);
  if (body === '[object Object]') {
    throw new TypeError('Request body was coerced from a plain object; serialize it with JSON.stringify');
  }
  try {
    JSON.parse(body);
  } catch {
    throw new TypeError('Request body is not valid JSON');
  }
  return body;
}

/** Serialises a value as a JSON request body. */
export function jsonBody(value: unknown): string {
  const text: unknown = JSON.stringify(value);
  if (typeof text !== 'string') throw new TypeError(`Expected JSON-serialized string body, got ${typeName(value)}`);
  return assertJsonSerializedBody(text);
}
