/** The ids of entities with changes waiting in the outbox, recomputed whenever one is queued or a push completes. */
import { useEffect, useState } from 'react';
import { pendingEntityIds } from '../../../offline/pending/pendingEntityIds';
import { onPendingQueueChanged } from '../../../offline/pending/pendingEvents';
import { useOfflineRuntime } from '../../../offline/runtime/offlineRuntimeContext';

const NONE: ReadonlySet<string> = new Set();

export function usePendingEntityIds(): ReadonlySet<string> {
  const runtime = useOfflineRuntime();
  const handle = runtime?.handle ?? null;
  const scopeKey = runtime?.scopeKey ?? null;
  const [ids, setIds] = useState<ReadonlySet<string>>(NONE);
  useEffect(() => {
    if (!handle || !scopeKey) {
      setIds(NONE);
      return;
    }
    let current = true;
    const reload = () =>
      void pendingEntityIds(handle.database(), scopeKey).then(
        (next) => current && setIds(next),
        () => undefined,
      );
    reload();
    const stop = onPendingQueueChanged(scopeKey, reload);
    return () => {
      current = false;
      stop();
    };
  }, [handle, scopeKey]);
  return ids;
}
