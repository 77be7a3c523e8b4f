/** The "Member actions" menu of one row. */
import { MoreHorizontal } from 'lucide-react';
import { useState, type FocusEvent } from 'react';
import { useTranslate } from '../../../foundation/i18n/LocaleContext';
import type { MessageKey } from '../../../foundation/i18n/messageKeys';
import type { MemberActionId } from './memberActions';

const ACTION_LABEL_KEYS: Readonly<Record<MemberActionId, MessageKey>> = {
  changeRole: 'dental.settings.team.actions.changeRole',
  newCode: 'dental.settings.team.newCode.title',
  resetPin: 'dental.settings.team.actions.resetPin',
  deactivate: 'dental.settings.team.actions.deactivate',
};

export function MemberActionsMenu({ actions, onChoose }: { actions: readonly MemberActionId[]; onChoose: (action: MemberActionId) => void }) {
  const t = useTranslate();
  const [open, setOpen] = useState(false);
  const closeWhenFocusLeaves = (event: FocusEvent<HTMLDivElement>) => {
    if (!event.currentTarget.contains(event.relatedTarget)) setOpen(false);
  };
  return (
    <div className="n6-menu" onBlur={closeWhenFocusLeaves} onKeyDown={(event) => event.key === 'Escape' && setOpen(false)}>
      <button
        type="button"
        className="n6-icon-button"
        aria-haspopup="menu"
        aria-expanded={open}
        aria-label={t('dental.settings.team.actions.menu')}
        title={t('dental.settings.team.actions.menu')}
        onClick={() => setOpen((was) => !was)}
        data-testid="member-actions"
      >
        <MoreHorizontal size={18} aria-hidden="true" />
      </button>
      {open && (
        <div className="n6-menu-list" role="menu">
          {actions.map((action) => (
            <button
              key={action}
              type="button"
              role="menuitem"
              className={action === 'deactivate' ? 'n6-menu-item n6-menu-item-danger' : 'n6-menu-item'}
              onClick={() => {
                setOpen(false);
                onChoose(action);
              }}
              data-testid={`member-action-${action}`}
            >
              {t(ACTION_LABEL_KEYS[action])}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
