/**
 * The top bar's notification trigger: a bell with the unread badge that
 * opens the inbox. Opening it marks every unread notification read;
 * closing it returns the focus to the trigger.
 */
import { Bell } from 'lucide-react';
import { useRef, useState } from 'react';
import { useTranslate } from '../i18n/LocaleContext';
import { NotificationInbox } from './NotificationInbox';
import { badgeText } from './notificationsApi';
import { useNotifications } from './useNotifications';
import './notifications.css';

export function NotificationTrigger() {
  const t = useTranslate();
  const inbox = useNotifications();
  const [open, setOpen] = useState(false);
  const trigger = useRef<HTMLButtonElement>(null);
  const badge = badgeText(inbox.unread);

  const openInbox = () => {
    setOpen(true);
    void inbox.markAllRead();
  };
  const closeInbox = () => {
    setOpen(false);
    trigger.current?.focus();
  };

  return (
    <>
      <button
        ref={trigger}
        type="button"
        className="n6-notification-trigger"
        data-testid="notification-trigger"
        aria-label={t('notifications.title')}
        aria-haspopup="dialog"
        aria-expanded={open}
        onClick={openInbox}
      >
        <Bell size={20} strokeWidth={1.75} aria-hidden="true" />
        {badge && (
          <span className="n6-notification-badge" data-testid="notification-unread-badge">
            {badge}
          </span>
        )}
      </button>
      {open && <NotificationInbox notifications={inbox.notifications} markRead={inbox.markRead} onClose={closeInbox} />}
    </>
  );
}
