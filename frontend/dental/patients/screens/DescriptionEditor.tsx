/** The clinical description with its counter; leaving the field saves a changed text (and only the text). */
import { useEffect, useState } from 'react';
import { useLocale, useTranslate } from '../../../foundation/i18n/LocaleContext';
import { formatNumber } from '../../../foundation/i18n/formatting';
import { acceptsDescriptionChange, counterTone, DESCRIPTION_LIMIT, nonWhitespaceCount } from './descriptionRules';
import { FormError } from '../../shared/screens/FormError';

interface DescriptionEditorProps {
  description: string;
  editable: boolean;
  onSave: (description: string) => Promise<void>;
}

export function DescriptionEditor({ description, editable, onSave }: DescriptionEditorProps) {
  const t = useTranslate();
  const { locale } = useLocale();
  const [text, setText] = useState(description);
  const [failed, setFailed] = useState(false);
  useEffect(() => setText(description), [description]);
  const count = nonWhitespaceCount(text);

  const save = async () => {
    if (text === description) return;
    setFailed(false);
    try {
      await onSave(text);
    } catch {
      setFailed(true);
    }
  };

  return (
    <section className="n6-patient-record" data-testid="patient-description">
      <div className="n6-patient-record-head">
        <h2>{t('dental.description.title')}</h2>
        <span className="n6-dental-header-spacer" />
        <span className={`n6-dental-counter is-${counterTone(count)}`} data-testid="patient-description-counter" dir="ltr">
          {t('dental.description.counter', { count: formatNumber(count, locale), limit: formatNumber(DESCRIPTION_LIMIT, locale) })}
        </span>
      </div>
      <textarea
        className="n6-input n6-dental-textarea"
        rows={5}
        value={text}
        disabled={!editable}
        placeholder={t('dental.description.placeholder')}
        aria-label={t('dental.description.title')}
        data-testid="patient-description-text"
        onChange={(event) => {
          if (acceptsDescriptionChange(text, event.target.value)) setText(event.target.value);
        }}
        onBlur={() => void save()}
      />
      <FormError message={failed ? 'dental.description.saveFailed' : null} />
    </section>
  );
}
