// @vitest-environment jsdom
import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { loadCatalogue } from '../../../foundation/i18n/catalogues';
import { LocaleProvider } from '../../../foundation/i18n/LocaleContext';
import arCatalogue from '../../../messages/ar.json';
import enCatalogue from '../../../messages/en.json';
import { createClinicMoney } from './clinicMoney';
import { ConvertedAmountMark } from './ConvertedAmountMark';
import { resolveClinicMoneyContext } from './exchangeRates';

const NBSP = '\u00A0';

beforeAll(async () => {
  await loadCatalogue('en');
  await loadCatalogue('ar');
});
afterEach(cleanup);

describe('createClinicMoney', () => {
  const money = createClinicMoney(
    resolveClinicMoneyContext({ 'currency.default': 'JOD', 'currency.exchangeRates': { USD: '3.5', JOD: '5' } }),
    'en',
  );

  it('converts from the recorded currency into the display currency', () => {
    expect(money.currency).toBe('JOD');
    expect(money.convert(1000, 'USD')).toBe(7000n);
    expect(money.convert(500, null)).toBe(1000n); // legacy: 5.00 ILS
    expect(() => money.convert(1, 'EUR')).toThrow('Unsupported money currency: EUR');
  });

  it('formats in the given currency, else the display currency, and a missing amount as zero', () => {
    expect(money.format(1250, 'USD')).toBe('$12.50');
    expect(money.format(1250, '')).toBe('₪12.50');
    expect(money.format(1250)).toBe(`JOD${NBSP}1.250`);
    expect(money.format(undefined)).toBe(`JOD${NBSP}0.000`);
  });

  it('shows Latin digits in Arabic', () => {
    expect(createClinicMoney(resolveClinicMoneyContext({}), 'ar').format(123450)).toBe(`\u200F1,234.50${NBSP}₪`);
  });
});

describe('ConvertedAmountMark', () => {
  it.each([
    ['en', enCatalogue['dental.money.convertedHint']],
    ['ar', arCatalogue['dental.money.convertedHint']],
  ] as const)('marks a converted total with its explained hint in %s', (locale, text) => {
    render(
      <LocaleProvider value={{ locale, terminology: {} }}>
        <ConvertedAmountMark converted />
      </LocaleProvider>,
    );
    const mark = screen.getByText('≈', { normalizer: (text) => text.trim() });
    expect(mark.textContent).toBe('≈ ');
    expect(mark.getAttribute('aria-label')).toBe(text);
    expect(mark.getAttribute('title')).toBe(text);
  });

  it.each([false, null, undefined])('draws nothing when converted is %s', (converted) => {
    const { container } = render(<ConvertedAmountMark converted={converted} />);
    expect(container.innerHTML).toBe('');
  });
});
