/**
 * A patient's medical conditions as tags: "+ Add condition" opens a draft
 * that Enter, the confirm button or leaving the field accepts when it has at
 * least 3 characters; Escape discards it; pressing a tag removes it.
 */
import { Check, X } from 'lucide-react';
import { useState, type KeyboardEvent } from 'react';
import { useTranslate } from '../../../foundation/i18n/LocaleContext';
import { addConditionName, MAX_CONDITION_NAME, normalizeConditionName, removeConditionName } from '../data/patientRequests';

export const MIN_CONDITION_DRAFT = 3;

export function conditionDraftAcceptable(draft: string): boolean {
  return normalizeConditionName(draft).length >= MIN_CONDITION_DRAFT;
}

export function ConditionsEditor({ conditions, onChange }: { conditions: readonly string[]; onChange: (next: string[]) => void }) {
  const t = useTranslate();
  const [draft, setDraft] = useState<string | null>(null);

  const accept = () => {
    if (draft !== null && conditionDraftAcceptable(draft)) {
      onChange(addConditionName(conditions, draft));
      setDraft(null);
    }
  };
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      accept();
    } else if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      setDraft(null);
    }
  };

  return (
    <div className="n6-dental-tags" data-testid="patient-conditions">
      {conditions.map((name) => (
        <button
          key={name.toLowerCase()}
          type="button"
          className="n6-dental-tag"
          aria-label={t('dental.addPatient.removeCondition', { name })}
          onClick={() => onChange(removeConditionName(conditions, name))}
        >
          {name} <X size={12} aria-hidden="true" />
        </button>
      ))}
      {draft === null ? (
        <button type="button" className="n6-button n6-button-quiet" data-testid="patient-condition-add" onClick={() => setDraft('')}>
          {t('dental.addPatient.addCondition')}
        </button>
      ) : (
        <span className="n6-dental-tags">
          <input
            className="n6-input"
            autoFocus
            value={draft}
            maxLength={MAX_CONDITION_NAME}
            aria-label={t('dental.addPatient.conditionDraft')}
            placeholder={t('dental.addPatient.conditionDraft')}
            data-testid="patient-condition-draft"
            onChange={(event) => setDraft(event.target.value)}
            onKeyDown={onKeyDown}
            onBlur={accept}
          />
          <button
            type="button"
            className="n6-icon-button"
            aria-label={t('dental.addPatient.confirmCondition')}
            disabled={!conditionDraftAcceptable(draft)}
            onMouseDown={(event) => event.preventDefault()}
            onClick={accept}
          >
            <Check size={16} aria-hidden="true" />
          </button>
        </span>
      )}
    </div>
  );
}
