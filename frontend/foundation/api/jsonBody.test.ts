import { describe, expect, it } from 'vitest';
import { assertJsonSerializedBody, jsonBody } from './jsonBody';

describe('jsonBody', () => {
  it('serialises values', () => {
    expect(jsonBody({ overrides: { 'locale.code': 'ar' } })).toBe('{"overrides":{"locale.code":"ar"}}');
  });

  it.each([
    [undefined, 'Expected JSON-serialized string body, got undefined'],
    [() => 1, 'Expected JSON-serialized string body, got function'],
  ])('refuses a value that does not serialise (%s)', (value, message) => {
    expect(() => jsonBody(value)).toThrow(message);
  });
});

describe('assertJsonSerializedBody', () => {
  it.each([
    [{ a: 1 }, 'Expected JSON-serialized string body, got object'],
    [null, 'Expected JSON-serialized string body, got null'],
    [7, 'Expected JSON-serialized string body, got number'],
    ['[object Object]', 'coerced from a plain object'],
    ['{not json', 'not valid JSON'],
  ])('refuses %j', (body, message) => {
    expect(() => assertJsonSerializedBody(body)).toThrow(message);
  });

  it('passes JSON text through', () => {
    expect(assertJsonSerializedBody('[1,2]')).toBe('[1,2]');
  });
});
