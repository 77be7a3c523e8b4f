/** The host's side of the realtime channel, as the registry uses it. */
import { invokeHost, listenHost } from '../desktop/bridge';

export const HOST_REALTIME_EVENT = 'n6:realtime';

export interface RealtimeHost {
  /** Starts the host's connection for a tenant; hosts answer the new connection's id (older ones null). */
  connect(tenantId: string): Promise<unknown>;
  /** Stops the host's connection; names it when its id is known. */
  disconnect(connectionId: string | null): Promise<unknown>;
  /** Listens to the host's realtime event; resolves to the function that stops listening. */
  listen(handler: (payload: unknown) => void): Promise<() => void>;
}

export const BRIDGE_REALTIME_HOST: RealtimeHost = {
  connect: (tenantId) => invokeHost('realtime_connect', { tenantId }),
  disconnect: (connectionId) => invokeHost('realtime_disconnect', connectionId === null ? undefined : { connectionId }),
  listen: (handler) => listenHost(HOST_REALTIME_EVENT, handler),
};
