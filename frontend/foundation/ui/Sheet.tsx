/** A modal sheet over the screen; Escape or the close button closes it. */
import { X } from 'lucide-react';
import { useEffect, useId, type ReactNode } from 'react';
import { useTranslate } from '../i18n/LocaleContext';

export function Sheet({ title, onClose, children, testId }: { title: string; onClose: () => void; children: ReactNode; testId: string }) {
  const t = useTranslate();
  const titleId = useId();
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);
  return (
    <div className="n6-overlay">
      <div className="n6-dialog n6-sheet" role="dialog" aria-modal="true" aria-labelledby={titleId} data-testid={testId}>
        <header className="n6-dialog-header">
          <h3 id={titleId}>{title}</h3>
          <button type="button" className="n6-icon-button" aria-label={t('dental.settings.cancel')} onClick={onClose}>
            <X size={18} aria-hidden="true" />
          </button>
        </header>
        {children}
      </div>
    </div>
  );
}
