// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import { mergeReadableCookies, readableCookieSnapshot, replaceReadableCookies } from './readableCookies';

describe('mergeReadableCookies', () => {
  beforeEach(() => replaceReadableCookies({ orvane_csrf: 'a', theme: 'dark' }));

  it.each([
    ['writes new values and removes names the host no longer reports', { orvane_csrf: 'b' }, { orvane_csrf: 'b' }],
    ['empties the map for an empty report', {}, {}],
    ['leaves the map unchanged without a report', undefined, { orvane_csrf: 'a', theme: 'dark' }],
    ['leaves the map unchanged for a null report', null, { orvane_csrf: 'a', theme: 'dark' }],
    ['adds names', { orvane_csrf: 'a', theme: 'dark', lang: 'ar' }, { orvane_csrf: 'a', theme: 'dark', lang: 'ar' }],
  ])('%s', (_case, report, expected) => {
    mergeReadableCookies(report);
    expect(readableCookieSnapshot()).toEqual(expected);
  });
});
