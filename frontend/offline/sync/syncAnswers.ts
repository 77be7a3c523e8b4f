/** The clinic service's sync answers, checked at the edge. */
import { z } from 'zod';

const Iso = z.string().min(1);
const Outcome = z.enum(['accepted', 'duplicate', 'conflicted', 'rejected', 'deferred']);

export const DeviceAnswerSchema = z.object({ deviceId: z.uuid(), registeredAt: Iso });
export type DeviceAnswer = z.infer<typeof DeviceAnswerSchema>;

export const PolicyLeaseSchema = z.object({
  policyLeaseId: z.uuid(),
  tenantId: z.string(),
  deviceId: z.string(),
  configVersion: z.number().int().min(1),
  rulesetVersion: z.number().int().min(1),
  issuedAt: Iso,
  expiresAt: z.string(),
  revokedAt: z.string().nullable(),
});
export type PolicyLease = z.infer<typeof PolicyLeaseSchema>;
export const LeaseAnswerSchema = z.object({ lease: PolicyLeaseSchema });

export const DentalPushResultSchema = z.object({
  operationId: z.string(),
  outcome: Outcome,
  code: z.string().nullable().optional(),
  reason: z.string().nullable().optional(),
  entityId: z.string().nullable().optional(),
  duplicateOfOperationId: z.string().nullable().optional(),
  originalOutcome: z.enum(['accepted', 'conflicted', 'rejected']).nullable().optional(),
  conflictState: z.string().nullable().optional(),
  conflictId: z.string().nullable().optional(),
  fieldConflicts: z.array(z.object({ field: z.string(), conflictId: z.string() })).optional(),
  clockSuspect: z.boolean().optional(),
  notices: z.array(z.object({ code: z.string(), conflictId: z.string(), entityId: z.string().nullable().optional() })).optional(),
});
export type DentalPushResult = z.infer<typeof DentalPushResultSchema>;

export const DentalPushAnswerSchema = z.object({
  protocol: z.literal(2),
  results: z.array(DentalPushResultSchema),
  serverTime: Iso,
  acceptedCount: z.number().int().min(0),
  duplicateCount: z.number().int().min(0),
  conflictedCount: z.number().int().min(0),
  rejectedCount: z.number().int().min(0),
  deferredCount: z.number().int().min(0),
});
export type DentalPushAnswer = z.infer<typeof DentalPushAnswerSchema>;

export const CommercialPushResultSchema = z.object({
  operationId: z.string(),
  outcome: z.enum(['accepted', 'duplicate', 'conflicted', 'rejected']),
  reason: z.string().nullable().optional(),
  entityId: z.string().nullable().optional(),
  duplicateOfOperationId: z.string().nullable().optional(),
  conflictState: z.string().nullable().optional(),
  conflictId: z.string().nullable().optional(),
});
export type CommercialPushResult = z.infer<typeof CommercialPushResultSchema>;

export const CommercialPushAnswerSchema = z.object({
  results: z.array(CommercialPushResultSchema),
  acceptedCount: z.number().int().min(0),
  duplicateCount: z.number().int().min(0),
  rejectedCount: z.number().int().min(0),
  conflictedCount: z.number().int().min(0),
});
export type CommercialPushAnswer = z.infer<typeof CommercialPushAnswerSchema>;

export interface DentalPushRequest {
  deviceId: string;
  operations: unknown[];
  rollbackDrain?: true;
}

export interface CommercialPushRequest {
  deviceId: string;
  operations: unknown[];
}
