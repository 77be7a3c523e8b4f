import { describe, expect, it } from 'vitest';
import { acceptsDescriptionChange, counterTone, nonWhitespaceCount } from './descriptionRules';

describe('the clinical description', () => {
  const full = 'x'.repeat(2000);

  it.each([
    ['typing below the limit', 'abc', 'abcd', true],
    ['typing at the limit', full, `${full}y`, false],
    ['whitespace at the limit (it does not count)', full, `${full}  \n`, true],
    ['removing characters past the limit', `${full}yy`, `${full}y`, true],
    ['a text of more than 10,000 characters, even of spaces', '', ' '.repeat(10_001), false],
  ])('%s', (_case, before, next, accepted) => {
    expect(acceptsDescriptionChange(before, next)).toBe(accepted);
  });

  it('counts what is not whitespace and colours the counter from 1,600 and at 2,000', () => {
    expect(nonWhitespaceCount(' a b\tc\n')).toBe(3);
    expect([1599, 1600, 1999, 2000].map(counterTone)).toEqual(['normal', 'warn', 'warn', 'limit']);
  });
});
