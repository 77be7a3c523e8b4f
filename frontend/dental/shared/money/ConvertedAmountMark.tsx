/** "≈ " in front of a total that includes amounts converted from other currencies. */
import { useTranslate } from '../../../foundation/i18n/LocaleContext';

export function ConvertedAmountMark({ converted }: { converted: boolean | null | undefined }) {
  const t = useTranslate();
  if (!converted) return null;
  const hint = t('dental.money.convertedHint');
  return (
    <span className="converted-amount-mark" title={hint} aria-label={hint}>
      {'≈ '}
    </span>
  );
}
