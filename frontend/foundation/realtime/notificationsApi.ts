/** The user's notifications on the clinic service: the list and marking them read. */
import { z } from 'zod';
import { jsonRequest, parsedJsonRequest } from '../api/apiClient';

export const NOTIFICATIONS_ROUTE = '/tenant/notifications';
export const NOTIFICATIONS_READ_ROUTE = '/tenant/notifications/read';

export const NotificationSchema = z.object({
  id: z.uuid(),
  tenantId: z.string().min(1),
  type: z.string().min(1),
  subject: z.object({ en: z.string().min(1), ar: z.string().min(1) }),
  payload: z.record(z.string(), z.unknown()),
  audience: z.object({ requiredPermissions: z.array(z.string()).min(1) }),
  createdAt: z.string(),
  /** The user's copy of the notification: what marking read names. */
  recipientId: z.uuid(),
  readAt: z.string().nullable(),
});
export type Notification = z.infer<typeof NotificationSchema>;

const NotificationListSchema = z.object({ notifications: z.array(NotificationSchema) });

export async function fetchNotifications(tenantId: string, signal?: AbortSignal): Promise<Notification[]> {
  const body = await parsedJsonRequest(NOTIFICATIONS_ROUTE, NotificationListSchema, { tenantId, signal });
  return body.notifications;
}

/** Marks one notification read; a failure reaches the caller. */
export async function markNotificationRead(tenantId: string, recipientId: string): Promise<void> {
  await jsonRequest(NOTIFICATIONS_READ_ROUTE, { method: 'PATCH', tenantId, body: JSON.stringify({ recipientId }) });
}

/** Marks several read: each distinct recipient once, in parallel; failures are ignored. */
export async function markNotificationsRead(tenantId: string, recipientIds: readonly string[]): Promise<void> {
  const distinct = [...new Set(recipientIds)];
  await Promise.allSettled(distinct.map((recipientId) => markNotificationRead(tenantId, recipientId)));
}

export function isUnread(notification: Notification): boolean {
  return notification.readAt === null;
}

export function unreadCount(notifications: readonly Notification[]): number {
  return notifications.filter(isUnread).length;
}

export const BADGE_LIMIT = 99;

/** The badge's text: nothing at 0, "99+" above 99. */
export function badgeText(count: number): string | null {
  if (count <= 0) return null;
  return count > BADGE_LIMIT ? `${BADGE_LIMIT}+` : String(count);
}

export type NotificationSeverity = 'info' | 'warning' | 'danger';

/** How strongly each notification type is shown; unknown types are information. */
const SEVERITY_BY_TYPE: Readonly<Record<string, NotificationSeverity>> = {
  'inventory.oversell': 'warning',
  'approval.required': 'warning',
  'job.failed': 'danger',
  'extension.disabled': 'warning',
  'admin.impersonation.started': 'info',
  'admin.break_glass.started': 'danger',
};

export function notificationSeverity(type: string): NotificationSeverity {
  return SEVERITY_BY_TYPE[type] ?? 'info';
}
