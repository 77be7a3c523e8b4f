/** A clinic form's failure, read out as it appears; nothing while there is none. */
import { useTranslate } from '../../../foundation/i18n/LocaleContext';
import type { MessageKey } from '../../../foundation/i18n/messageKeys';

export function FormError({ message, testId }: { message: MessageKey | null; testId?: string }) {
  const t = useTranslate();
  if (!message) return null;
  return (
    <p className="n6-dental-error" role="alert" data-testid={testId}>
      {t(message)}
    </p>
  );
}
