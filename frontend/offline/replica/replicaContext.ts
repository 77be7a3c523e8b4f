/** What the replica provider shares with the screens and the bootstrap gate. */
import { createContext, useContext } from 'react';
import type { DentalSyncState } from '../scopeMetaRow';

export interface DentalReplicaValue {
  state: DentalSyncState;
  bootstrapComplete: boolean;
  lastSyncAt: string | null;
  lastError: string | null;
  promote: (entityType: string) => void;
  runDentalSync: () => Promise<void>;
  notifyRemoteChange: (eventId: string | null) => void;
}

export const DentalReplicaContext = createContext<DentalReplicaValue | null>(null);

export function useDentalReplica(): DentalReplicaValue | null {
  return useContext(DentalReplicaContext);
}
