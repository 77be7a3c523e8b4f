/** The inbox dialog: the user's notifications as the service lists them, or the empty state. */
import { X } from 'lucide-react';
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { failureMessageKey } from '../query/failureText';
import { useLocale, useTranslate } from '../i18n/LocaleContext';
import type { MessageKey } from '../i18n/messageKeys';
import { isUnread, notificationSeverity, type Notification } from './notificationsApi';

interface InboxProps {
  notifications: readonly Notification[];
  markRead(recipientId: string): Promise<void>;
  onClose(): void;
}

export function NotificationInbox({ notifications, markRead, onClose }: InboxProps) {
  const t = useTranslate();
  const dialog = useRef<HTMLDivElement>(null);
  useEffect(() => dialog.current?.focus(), []);
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === 'Escape') onClose();
  };

  return (
    <div className="n6-notification-backdrop" onClick={onClose}>
      <div
        ref={dialog}
        className="n6-notification-dialog"
        role="dialog"
        aria-modal="true"
        aria-label={t('notifications.title')}
        tabIndex={-1}
        onKeyDown={onKeyDown}
        onClick={(event) => event.stopPropagation()}
      >
        <header className="n6-notification-header">
          <h2>{t('notifications.title')}</h2>
          <button type="button" className="n6-notification-close" aria-label={t('notifications.close')} onClick={onClose}>
            <X size={18} aria-hidden="true" />
          </button>
        </header>
        <div data-testid="notification-inbox" className="n6-notification-inbox">
          {notifications.length === 0 ? (
            <div data-testid="notifications-empty" className="n6-notification-empty">
              <p className="n6-notification-empty-title">{t('notifications.emptyTitle')}</p>
              <p>{t('notifications.emptyBody')}</p>
            </div>
          ) : (
            <ul>
              {notifications.map((notification) => (
                <NotificationRow key={notification.recipientId} notification={notification} markRead={markRead} />
              ))}
            </ul>
          )}
        </div>
      </div>
    </div>
  );
}

function NotificationRow({ notification, markRead }: { notification: Notification; markRead(recipientId: string): Promise<void> }) {
  const t = useTranslate();
  const { locale } = useLocale();
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<MessageKey | null>(null);
  const unread = isUnread(notification);

  const onMarkRead = async () => {
    setBusy(true);
    setFailure(null);
    try {
      await markRead(notification.recipientId);
    } catch (error) {
      setFailure(failureMessageKey(error, 'notifications.markReadFailed'));
    } finally {
      setBusy(false);
    }
  };

  return (
    <li
      className="n6-notification-row"
      data-testid="notification-durable-row"
      data-severity={notificationSeverity(notification.type)}
      data-unread={unread}
    >
      <span className="n6-notification-severity" aria-hidden="true" />
      <div className="n6-notification-text">
        <p className="n6-notification-title">{notification.subject[locale]}</p>
        {failure && (
          <p role="alert" className="n6-notification-error">
            {t(failure)}
          </p>
        )}
      </div>
      {unread && (
        <button type="button" disabled={busy} onClick={() => void onMarkRead()}>
          {t('notifications.markRead')}
        </button>
      )}
    </li>
  );
}
