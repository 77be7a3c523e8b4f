/**
 * The notification inbox's data: the list (per tenant, stale after 15 s,
 * fetched only with `notifications:read` and a network), kept current by
 * the realtime channel, and the mark-read actions.
 */
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useCallback, useMemo } from 'react';
import { useSession } from '../session/SessionProvider';
import { fetchNotifications, isUnread, markNotificationRead, markNotificationsRead, unreadCount, type Notification } from './notificationsApi';
import type { RealtimeMessage } from './realtimeMessages';
import { useRealtimeChannel, useWebViewOnline } from './useRealtimeChannel';

export const NOTIFICATIONS_STALE_TIME_MS = 15_000;

export function notificationsQueryKey(tenantId: string | null) {
  return ['notifications', tenantId] as const;
}

export interface NotificationInboxData {
  notifications: readonly Notification[];
  unread: number;
  /** Marks one read, then fetches the list again; a failure reaches the caller. */
  markRead(recipientId: string): Promise<void>;
  /** Marks every unread one in the list read (failures ignored), then fetches the list once. */
  markAllRead(): Promise<void>;
}

const NONE: readonly Notification[] = Object.freeze([]);

export function useNotifications(): NotificationInboxData {
  const { can, selectedTenantId, refreshConfiguration } = useSession();
  const online = useWebViewOnline();
  const canRead = can('notifications:read');
  const queryClient = useQueryClient();
  const queryKey = useMemo(() => notificationsQueryKey(selectedTenantId), [selectedTenantId]);

  const query = useQuery({
    queryKey,
    queryFn: ({ signal }) => fetchNotifications(selectedTenantId as string, signal),
    enabled: canRead && selectedTenantId !== null && online,
    staleTime: NOTIFICATIONS_STALE_TIME_MS,
    refetchOnReconnect: true,
    networkMode: 'online',
  });

  const refetch = useCallback(() => queryClient.invalidateQueries({ queryKey }), [queryClient, queryKey]);

  const onMessage = useCallback(
    (message: RealtimeMessage) => {
      if (message.kind === 'notification') void refetch();
      else if (message.resourceType === 'configuration') void refreshConfiguration();
    },
    [refetch, refreshConfiguration],
  );
  useRealtimeChannel({ enabled: canRead, tenantId: selectedTenantId, onMessage });

  const notifications = query.data ?? NONE;

  const markRead = useCallback(
    async (recipientId: string) => {
      if (!selectedTenantId) return;
      await markNotificationRead(selectedTenantId, recipientId);
      await refetch();
    },
    [selectedTenantId, refetch],
  );

  const markAllRead = useCallback(async () => {
    const unreadIds = notifications.filter(isUnread).map((notification) => notification.recipientId);
    if (!selectedTenantId || unreadIds.length === 0) return;
    await markNotificationsRead(selectedTenantId, unreadIds);
    await refetch();
  }, [notifications, selectedTenantId, refetch]);

  return { notifications, unread: unreadCount(notifications), markRead, markAllRead };
}
