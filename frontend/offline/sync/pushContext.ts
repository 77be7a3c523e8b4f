/** What one push round shares: the engine's collaborators, the cycle's device and lease, and the round's tally. */
import type { OperationLastError } from '../../foundation/api/failureClass';
import type { LocalDatabase } from '../localDatabase';
import type { LocalScopeKey } from '../scopeKey';
import type { WireBuildContext } from '../pending/wireOperation';
import type { OutboxRecord } from './outboxRecords';
import type { SyncTransport } from './syncTransport';

/** An older queued dental edit that the engine pushes beside the outbox (settled through the bridge, not the outbox). */
export interface BridgeItem {
  record: OutboxRecord;
  payload: unknown;
}

export interface LegacyBridge {
  list(): Promise<BridgeItem[]>;
  settle(item: BridgeItem, outcome: 'synced' | 'attention', error?: OperationLastError): Promise<void>;
}

export interface SyncUploadHooks {
  /** Uploads queued files; answers the upload ids still held (not yet finalized). */
  run(): Promise<Iterable<string>>;
  /** The upload a file-create operation waits for, if any. */
  linkObjectId(record: OutboxRecord, payload: unknown): string | null;
  release(uploadId: string): Promise<void>;
}

export interface PushEnvironment {
  database: LocalDatabase;
  scopeKey: LocalScopeKey;
  transport: SyncTransport;
  /** Opens a stored payload; fails when it cannot be decrypted. */
  openPayload(record: OutboxRecord): Promise<unknown>;
  legacyDentalFlush?: () => Promise<unknown>;
  uploads?: SyncUploadHooks;
  now(): Date;
}

export interface RoundTally {
  accepted: number;
  preserved: number;
  deferred: number;
  /** Deferrals that only an event clears (a file still uploading, a dependency held for attention). */
  eventDeferred: number;
  unlockRequired: number;
  /** The older flush replaced the dental push for the rest of this cycle. */
  dentalFellBack: boolean;
}

export function emptyTally(): RoundTally {
  return { accepted: 0, preserved: 0, deferred: 0, eventDeferred: 0, unlockRequired: 0, dentalFellBack: false };
}

export interface PushRound {
  env: PushEnvironment;
  deviceId: string;
  wire: WireBuildContext;
  heldUploads: ReadonlySet<string>;
  /** Records held for attention; their dependents wait for a person instead of being pushed. */
  heldIds: ReadonlySet<string>;
  bridge?: LegacyBridge;
  tally: RoundTally;
}

export function errorAt(round: PushRound, failure: Omit<OperationLastError, 'at'>): OperationLastError {
  return { ...failure, at: round.env.now().toISOString() };
}

export function batches<T>(items: readonly T[], size: number): T[][] {
  const result: T[][] = [];
  for (let start = 0; start < items.length; start += size) result.push(items.slice(start, start + size));
  return result;
}
