/**
 * What the desktop bootstrap gate shows, from where its attempt stands and the replica's state.
 *
 * An attempt ensures the data key, then waits for the replica's first bootstrap: the gate shows its
 * progress until the replica holds a complete bootstrap, and its error when the key could not be
 * ensured or the replica failed before that. A replica failure counts only once the attempt's own
 * replica run has settled and the replica reported something newer than what it showed when that
 * run began (an error stored by an earlier attempt or an earlier start is not this attempt's).
 * Without a replica, without a network, or without the session's leave to sync there is no
 * bootstrap to wait for, and the gate opens.
 */
import type { DentalReplicaValue } from '../replica/replicaContext';

export type GatePhase =
  | { kind: 'preparing' }
  | { kind: 'waiting_for_replica'; before: DentalReplicaValue | null; runSettled: boolean }
  | { kind: 'open' }
  | { kind: 'failed'; reason: string };

export type GateView = { kind: 'progress' } | { kind: 'open' } | { kind: 'failed'; reason: string };

export const REPLICA_FAILED_REASON = 'DENTAL_REPLICA_FAILED';

export function gateView(phase: GatePhase, replica: DentalReplicaValue | null): GateView {
  switch (phase.kind) {
    case 'open':
      return { kind: 'open' };
    case 'failed':
      return { kind: 'failed', reason: phase.reason };
    case 'preparing':
      return { kind: 'progress' };
    case 'waiting_for_replica':
      if (!replica || replica.bootstrapComplete || replica.state === 'OFFLINE') return { kind: 'open' };
      if (phase.runSettled && replica !== phase.before && replica.state === 'ERROR') {
        return { kind: 'failed', reason: replica.lastError ?? REPLICA_FAILED_REASON };
      }
      return { kind: 'progress' };
  }
}
