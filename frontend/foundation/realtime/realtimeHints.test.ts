// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { subscribeToDentalChanges } from './realtimeEvents';
import { handleRealtimeHint } from './realtimeHints';
import { RealtimeMessageSchema } from './realtimeMessages';
import { type DentalChangesDetail } from '../events/windowEvents';

const TENANT = '0190a000-0000-7000-8000-00000000000a';
const BASE = { messageId: '0190c000-0000-7000-8000-000000000001', occurredAt: '2025-01-01T10:00:00Z', tenantId: TENANT };

function hintsFor(payload: Record<string, unknown>): DentalChangesDetail[] {
  const seen: DentalChangesDetail[] = [];
  const stop = subscribeToDentalChanges((detail) => seen.push(detail));
  handleRealtimeHint(TENANT, RealtimeMessageSchema.parse({ ...BASE, ...payload }));
  stop();
  return seen;
}

describe('realtime hint listener', () => {
  it.each([
    ['dental changes with an event id', { kind: 'update', resourceType: 'dental_changes', resourceId: '1042', requiredPermission: 'sync:read' }, [{ tenantId: TENANT, latestEventId: '1042' }]],
    ['dental changes without one', { kind: 'update', resourceType: 'dental_changes', requiredPermission: 'sync:read' }, [{ tenantId: TENANT, latestEventId: null }]],
    ['a configuration update', { kind: 'update', resourceType: 'configuration', requiredPermission: 'configuration:read' }, []],
    ['a commercial document update', { kind: 'update', resourceType: 'commercial_document', resourceId: 'x', requiredPermission: 'sale:read' }, []],
    [
      'a notification',
      { kind: 'notification', notificationId: '0190c000-0000-7000-8000-000000000002', notificationType: 'job.failed', requiredPermission: 'notifications:read' },
      [],
    ],
  ])('%s', (_case, payload, expected) => {
    expect(hintsFor(payload)).toEqual(expected);
  });

  it.each([
    ['an unknown resource type', { kind: 'update', resourceType: 'patients' }],
    ['an empty resource id', { kind: 'update', resourceType: 'dental_changes', resourceId: '' }],
    ['a negative version', { kind: 'update', resourceType: 'configuration', version: -1 }],
    ['an unknown notification type', { kind: 'notification', notificationId: '0190c000-0000-7000-8000-000000000002', notificationType: 'other' }],
  ])('drops a message with %s', (_case, payload) => {
    expect(RealtimeMessageSchema.safeParse({ ...BASE, requiredPermission: 'sync:read', ...payload }).success).toBe(false);
  });
});
