/** "Add note" / "Edit note": the teeth, the text (Save needs some), and Delete when editing. */
import { useState } from 'react';
import { useTranslate } from '../../../foundation/i18n/LocaleContext';
import type { MessageKey } from '../../../foundation/i18n/messageKeys';
import { Sheet } from '../../../foundation/ui/Sheet';
import { MAX_NOTE_TEXT } from '../data/toothNoteRecords';
import { FormError } from '../../shared/screens/FormError';

interface ToothNoteDialogProps {
  mode: 'add' | 'edit';
  teeth: readonly number[];
  initialText?: string;
  onSave: (text: string) => Promise<void>;
  onDelete?: () => Promise<void>;
  onClose: () => void;
}

export function ToothNoteDialog({ mode, teeth, initialText = '', onSave, onDelete, onClose }: ToothNoteDialogProps) {
  const t = useTranslate();
  const [text, setText] = useState(initialText);
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<MessageKey | null>(null);

  const run = async (action: () => Promise<void>, failed: MessageKey) => {
    setBusy(true);
    setFailure(null);
    try {
      await action();
      onClose();
    } catch {
      setFailure(failed);
      setBusy(false);
    }
  };

  return (
    <Sheet title={t(mode === 'add' ? 'dental.toothNote.addTitle' : 'dental.toothNote.editTitle')} onClose={onClose} testId="tooth-note-dialog">
      <p className="n6-dental-panel-note" data-testid="tooth-note-teeth">
        {t('dental.toothNote.teeth', { teeth: teeth.join('، ') })}
      </p>
      <textarea
        className="n6-input n6-dental-textarea"
        value={text}
        maxLength={MAX_NOTE_TEXT}
        rows={5}
        autoFocus
        placeholder={t('dental.toothNote.placeholder')}
        aria-label={t('dental.toothNote.placeholder')}
        data-testid="tooth-note-text"
        onChange={(event) => setText(event.target.value)}
      />
      <FormError message={failure} testId="tooth-note-error" />
      <div className="n6-dental-actions">
        {mode === 'edit' && onDelete ? (
          <button type="button" className="n6-button n6-button-secondary n6-dental-danger" disabled={busy} data-testid="tooth-note-delete" onClick={() => void run(onDelete, 'dental.toothNote.deleteFailed')}>
            {t('dental.toothNote.delete')}
          </button>
        ) : null}
        <span className="n6-dental-header-spacer" />
        <button type="button" className="n6-button n6-button-secondary" onClick={onClose} disabled={busy}>
          {t('dental.patient.cancel')}
        </button>
        <button
          type="button"
          className="n6-button n6-button-primary"
          disabled={busy || text.trim() === ''}
          data-testid="tooth-note-save"
          onClick={() => void run(() => onSave(text.trim()), 'dental.toothNote.saveFailed')}
        >
          {t('dental.toothNote.save')}
        </button>
      </div>
    </Sheet>
  );
}
