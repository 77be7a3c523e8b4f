/**
 * The realtime registry: one channel per tenant, shared by every holder
 * that subscribes to it (reference counted), reconnected with back-off
 * after it closes or fails, paused while the web view reports no network,
 * and never reconnected after the service ended the session (close code
 * 4401).
 *
 * The host keeps one connection at a time and tags each of its events with
 * the connection's id and tenant. An entry accepts only the events of the
 * connection its own connect started, and only messages for its tenant:
 * the final events of a connection being replaced interleave with those of
 * its successor. It stops the host's connection only when that connection
 * is its own, naming it.
 */
import { dispatchUnauthorized } from '../api/unauthorized';
import { nextRealtimeBackoff, REALTIME_BACKOFF_INITIAL_MS, SESSION_ENDED_CLOSE_CODE } from './realtimeBackoff';
import { dispatchRealtimeClose, dispatchRealtimeOpen } from './realtimeEvents';
import { BRIDGE_REALTIME_HOST, HOST_REALTIME_EVENT, type RealtimeHost } from './realtimeHost';
import { HostRealtimeEventSchema, RealtimeMessageSchema, type HostRealtimeEvent, type RealtimeMessage } from './realtimeMessages';
import { type RealtimeCloseDetail } from '../events/windowEvents';

export type RealtimeMessageHandler = (message: RealtimeMessage) => void;
export type RealtimeDisconnectHandler = (detail: RealtimeCloseDetail) => void;

export interface RealtimeRegistryOptions {
  host?: RealtimeHost;
  /** Whether the web view reports a network. */
  isOnline?: () => boolean;
  /** The service closed the channel with 4401: the session ended. */
  onSessionEnded?: (connectionId: string | null) => void;
}

export interface RealtimeRegistry {
  /** Holds a reference on the tenant's channel; the result releases it (once). */
  subscribe(tenantId: string, onMessage: RealtimeMessageHandler, onDisconnect?: RealtimeDisconnectHandler): () => void;
  /** The tenants that have an entry, for inspection. */
  tenants(): string[];
  /** Removes the network listeners (tests). */
  dispose(): void;
}

interface Holder {
  onMessage: RealtimeMessageHandler;
  onDisconnect?: RealtimeDisconnectHandler;
}

interface Entry {
  key: string;
  nativeActive: boolean;
  unlisten: (() => void) | null;
  retryTimer: ReturnType<typeof setTimeout> | null;
  backoff: number;
  refcount: number;
  holders: Set<Holder>;
  /** The id the host gave this entry's current connection (null: none, or a host that gives none). */
  connectionId: string | null;
  /** Counts connect attempts; going offline makes the attempt in flight stale. */
  attempt: number;
  /** Events that arrived while the current attempt's answer (its connection id) was awaited. */
  early: HostRealtimeEvent[] | null;
  dropped: boolean;
}

function defaultIsOnline(): boolean {
  return typeof navigator === 'undefined' || navigator.onLine !== false;
}

function signalSessionEnded(connectionId: string | null): void {
  dispatchUnauthorized({ route: HOST_REALTIME_EVENT, method: 'WEBSOCKET', requestId: connectionId ?? '' });
}

function sameTenant(a: string, b: string): boolean {
  return a.toLowerCase() === b.toLowerCase();
}

function callEach<T>(handlers: Array<((value: T) => void) | undefined>, value: T): void {
  for (const handler of handlers) {
    try {
      handler?.(value);
    } catch {
      // One holder's failure does not keep the message from the others.
    }
  }
}

export function createRealtimeRegistry(options: RealtimeRegistryOptions = {}): RealtimeRegistry {
  const host = options.host ?? BRIDGE_REALTIME_HOST;
  const isOnline = options.isOnline ?? defaultIsOnline;
  const onSessionEnded = options.onSessionEnded ?? signalSessionEnded;
  const entries = new Map<string, Entry>();
  /** The entry whose connect the host answered last, with that connection's id. */
  let hostOwner: { entry: Entry; connectionId: string | null } | null = null;
  let networkAttached = false;

  function clearRetry(entry: Entry): void {
    if (entry.retryTimer !== null) clearTimeout(entry.retryTimer);
    entry.retryTimer = null;
  }

  /**
   * Stops the host's connection when it is this entry's. While another
   * entry connects or is connected, the host has replaced it already (it
   * keeps one connection), and a stop now could end the other's.
   */
  function stopHostConnection(entry: Entry): void {
    if (hostOwner?.entry !== entry) return;
    const { connectionId } = hostOwner;
    hostOwner = null;
    if ([...entries.values()].some((other) => other !== entry && other.nativeActive)) return;
    void host.disconnect(connectionId).catch(() => undefined);
  }

  function scheduleReconnect(entry: Entry): void {
    if (entry.dropped || entry.refcount <= 0 || !isOnline() || entry.retryTimer !== null) return;
    const delay = entry.backoff;
    entry.backoff = nextRealtimeBackoff(delay);
    entry.retryTimer = setTimeout(() => {
      entry.retryTimer = null;
      void connect(entry);
    }, delay);
  }

  function apply(entry: Entry, event: HostRealtimeEvent): void {
    if (event.type === 'open') {
      entry.backoff = REALTIME_BACKOFF_INITIAL_MS;
      dispatchRealtimeOpen();
      return;
    }
    if (event.type === 'message') {
      const parsed = RealtimeMessageSchema.safeParse(event.payload);
      if (!parsed.success || !sameTenant(parsed.data.tenantId, entry.key)) return;
      callEach(
        [...entry.holders].map((holder) => holder.onMessage),
        parsed.data,
      );
      return;
    }
    const ended = entry.connectionId;
    entry.nativeActive = false;
    entry.connectionId = null;
    if (hostOwner?.entry === entry) hostOwner = null;
    const detail: RealtimeCloseDetail = event.type === 'close' ? { type: 'close', code: event.code } : { type: 'error' };
    callEach(
      [...entry.holders].map((holder) => holder.onDisconnect),
      detail,
    );
    dispatchRealtimeClose(detail);
    if (event.type === 'close' && event.code === SESSION_ENDED_CLOSE_CODE) {
      onSessionEnded(ended);
      return;
    }
    scheduleReconnect(entry);
  }

  function onHostEvent(entry: Entry, payload: unknown): void {
    const parsed = HostRealtimeEventSchema.safeParse(payload);
    if (!parsed.success || entry.dropped) return;
    const event = parsed.data;
    if (event.tenantId !== undefined && !sameTenant(event.tenantId, entry.key)) return;
    if (event.connectionId !== undefined && event.connectionId !== entry.connectionId) {
      // Until the host answers the connect, an unknown connection may be the new one.
      entry.early?.push(event);
      return;
    }
    apply(entry, event);
  }

  async function connect(entry: Entry): Promise<void> {
    if (entry.dropped || entry.refcount <= 0 || !isOnline() || entry.nativeActive) return;
    entry.nativeActive = true;
    const attempt = ++entry.attempt;
    const current = () => attempt === entry.attempt && !entry.dropped;
    try {
      if (!entry.unlisten) {
        const unlisten = await host.listen((payload) => onHostEvent(entry, payload));
        if (entry.dropped || entry.unlisten) unlisten();
        else entry.unlisten = unlisten;
        if (!current()) return;
      }
      // The previous connection is replaced by this one: its late events are not this entry's.
      entry.connectionId = null;
      entry.early = [];
      const answer = await host.connect(entry.key);
      const connectionId = typeof answer === 'string' ? answer : null;
      hostOwner = { entry, connectionId };
      if (!current()) {
        // Released or gone offline meanwhile; a newer attempt in flight replaces this connection itself.
        if (!entry.nativeActive) stopHostConnection(entry);
        return;
      }
      entry.connectionId = connectionId;
      const early = entry.early ?? [];
      entry.early = null;
      for (const event of early) onHostEvent(entry, event);
    } catch {
      if (!current()) return;
      entry.early = null;
      entry.nativeActive = false;
      scheduleReconnect(entry);
    }
  }

  function drop(entry: Entry): void {
    entry.dropped = true;
    clearRetry(entry);
    entry.nativeActive = false;
    entry.early = null;
    entry.unlisten?.();
    entry.unlisten = null;
    entries.delete(entry.key);
    stopHostConnection(entry);
  }

  const onOffline = () => {
    for (const entry of entries.values()) {
      clearRetry(entry);
      entry.nativeActive = false;
      entry.attempt += 1;
      entry.early = null;
    }
    for (const entry of entries.values()) stopHostConnection(entry);
  };
  const onOnline = () => {
    for (const entry of entries.values()) if (entry.refcount > 0) void connect(entry);
  };

  function attachNetwork(): void {
    if (networkAttached || typeof window === 'undefined') return;
    networkAttached = true;
    window.addEventListener('offline', onOffline);
    window.addEventListener('online', onOnline);
  }

  function entryFor(tenantId: string): Entry {
    const existing = entries.get(tenantId);
    if (existing) return existing;
    const entry: Entry = {
      key: tenantId,
      nativeActive: false,
      unlisten: null,
      retryTimer: null,
      backoff: REALTIME_BACKOFF_INITIAL_MS,
      refcount: 0,
      holders: new Set(),
      connectionId: null,
      attempt: 0,
      early: null,
      dropped: false,
    };
    entries.set(tenantId, entry);
    return entry;
  }

  return {
    subscribe(tenantId, onMessage, onDisconnect) {
      attachNetwork();
      const entry = entryFor(tenantId);
      const holder: Holder = { onMessage, onDisconnect };
      entry.refcount += 1;
      entry.holders.add(holder);
      void connect(entry);
      let released = false;
      return () => {
        if (released) return;
        released = true;
        entry.refcount -= 1;
        entry.holders.delete(holder);
        // A holder that subscribes again in this turn keeps the connection.
        queueMicrotask(() => {
          if (entry.refcount <= 0 && !entry.dropped) drop(entry);
        });
      };
    },
    tenants: () => [...entries.keys()],
    dispose() {
      if (typeof window === 'undefined') return;
      window.removeEventListener('offline', onOffline);
      window.removeEventListener('online', onOnline);
      networkAttached = false;
    },
  };
}

let shared: RealtimeRegistry | null = null;

/** The process-wide registry over the desktop host. */
export function realtimeRegistry(): RealtimeRegistry {
  shared ??= createRealtimeRegistry();
  return shared;
}
