import { describe, expect, it } from 'vitest';
import { copyableActivationCode, formatActivationCode } from './activationCode';

describe('activation code', () => {
  it('is shown as two groups of four digits and copied without the space', () => {
    const shown = formatActivationCode('12345678');
    expect(shown).toBe('1234 5678');
    expect(copyableActivationCode(shown)).toBe('12345678');
    expect(copyableActivationCode(' 1234\t5678\n')).toBe('12345678');
  });

  it('leaves text that is not eight digits as it is', () => {
    expect(formatActivationCode('1234567')).toBe('1234567');
  });
});
