/** The clinic money of the current screen, from the tenant configuration and the UI language. */
import { useMemo } from 'react';
import { useLocale } from '../../../foundation/i18n/LocaleContext';
import { useSession } from '../../../foundation/session/SessionProvider';
import { createClinicMoney, type ClinicMoney } from './clinicMoney';
import { resolveClinicMoneyContext } from './exchangeRates';

/**
 * One per screen. Uses `configuration` when given, else the session's; the
 * result changes only when the display currency, a rate or the language does.
 */
export function useClinicMoney(configuration?: Readonly<Record<string, unknown>>): ClinicMoney {
  const session = useSession();
  const { locale } = useLocale();
  const { displayCurrency, exchangeRates } = resolveClinicMoneyContext(configuration ?? session.configuration);
  const { USD, JOD } = exchangeRates;
  return useMemo(
    () => createClinicMoney({ displayCurrency, exchangeRates: { USD, JOD } }, locale),
    [displayCurrency, USD, JOD, locale],
  );
}
