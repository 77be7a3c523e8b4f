/**
 * What travels on the realtime channel: the host's `n6:realtime` events
 * and the service's messages inside them. Anything that does not match is
 * dropped.
 */
import { z } from 'zod';

export const NOTIFICATION_TYPES = [
  'inventory.oversell',
  'approval.required',
  'job.failed',
  'extension.disabled',
  'admin.impersonation.started',
  'admin.break_glass.started',
] as const;
export type NotificationType = (typeof NOTIFICATION_TYPES)[number];

export const REALTIME_RESOURCE_TYPES = ['configuration', 'commercial_document', 'dental_changes'] as const;

/** The permission a recipient needs; the client only passes it on. */
const PermissionSchema = z.string().min(1);

const UpdateMessageSchema = z.object({
  kind: z.literal('update'),
  messageId: z.uuid(),
  occurredAt: z.iso.datetime({ offset: true }),
  tenantId: z.string().min(1),
  resourceType: z.enum(REALTIME_RESOURCE_TYPES),
  resourceId: z.string().min(1).optional(),
  branchId: z.string().optional(),
  version: z.number().int().nonnegative().optional(),
  requiredPermission: PermissionSchema,
});

const NotificationMessageSchema = z.object({
  kind: z.literal('notification'),
  messageId: z.uuid(),
  occurredAt: z.iso.datetime({ offset: true }),
  tenantId: z.string().min(1),
  notificationId: z.uuid(),
  notificationType: z.enum(NOTIFICATION_TYPES),
  requiredPermission: PermissionSchema,
});

export const RealtimeMessageSchema = z.discriminatedUnion('kind', [UpdateMessageSchema, NotificationMessageSchema]);
export type RealtimeMessage = z.infer<typeof RealtimeMessageSchema>;
export type RealtimeUpdateMessage = z.infer<typeof UpdateMessageSchema>;

/**
 * The host's event. Hosts name the connection and its tenant on every
 * event; older ones did not, so both are optional.
 */
export const HostRealtimeEventSchema = z.object({
  type: z.enum(['open', 'message', 'close', 'error']),
  payload: z.unknown().optional(),
  code: z.number().int().optional(),
  connectionId: z.string().optional(),
  tenantId: z.string().optional(),
});
export type HostRealtimeEvent = z.infer<typeof HostRealtimeEventSchema>;
