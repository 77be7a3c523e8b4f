import { describe, expect, it } from 'vitest';
import { ApiError } from './apiError';

const make = (body: unknown, requestId?: string) =>
  new ApiError({ status: 409, body, requestId, method: 'POST', route: '/v1/x', durationMs: 12.6 });

describe('ApiError', () => {
  it.each([
    ['the body message', { message: 'Conflict here' }, 'Conflict here'],
    ['the message with field names', { message: 'Invalid', fieldErrors: [{ field: 'name', code: 'a' }, { field: 'phone', code: 'b' }] }, 'Invalid: name, phone'],
    ['the message without malformed field errors', { message: 'Invalid', fieldErrors: [{ field: 3, code: 'a' }, { field: 'x' }] }, 'Invalid'],
    ['the status for a blank message', { message: '   ' }, 'API request failed with status 409'],
    ['the status for a message that is not text', { message: 42 }, 'API request failed with status 409'],
    ['the status without a body', undefined, 'API request failed with status 409'],
    ['the status for field errors without a message', { fieldErrors: [{ field: 'name', code: 'a' }] }, 'API request failed with status 409'],
  ])('uses %s', (_case, body, message) => {
    expect(make(body).message).toBe(message);
  });

  it('keeps only field errors whose field and code are text', () => {
    const error = make({ fieldErrors: [{ field: 'name', code: 'req', message: 'm' }, { field: 'age', code: 5 }, 'x', { field: 'phone', code: 'fmt' }] });
    expect(error.fieldErrors).toEqual([{ field: 'name', code: 'req', message: 'm' }, { field: 'phone', code: 'fmt' }]);
  });

  it.each([
    ['the exchange id first', { requestId: 'b1', correlationId: 'b2' }, 'ex', 'ex'],
    ['the body request id', { requestId: 'b1', correlationId: 'b2' }, undefined, 'b1'],
    ['the body correlation id', { correlationId: 'b2' }, undefined, 'b2'],
    ['the nested request id', { error: { requestId: 'n1', correlationId: 'n2' } }, undefined, 'n1'],
    ['the nested correlation id', { error: { correlationId: 'n2' } }, undefined, 'n2'],
    ['nothing', {}, undefined, null],
  ])('takes the request id from %s', (_case, body, exchangeId, expected) => {
    expect(make(body, exchangeId).requestId).toBe(expected);
  });

  it.each([
    [{ code: 'CONFLICT', error: { code: 'OTHER' } }, 'CONFLICT'],
    [{ error: { code: 'RATE_LIMITED' } }, 'RATE_LIMITED'],
    [{ code: 7 }, null],
  ])('takes the code of %j', (body, code) => {
    expect(make(body).code).toBe(code);
  });

  it('carries method, route and a whole-millisecond duration', () => {
    expect(make({})).toMatchObject({ status: 409, method: 'POST', route: '/v1/x', durationMs: 13, name: 'ApiError' });
  });
});
