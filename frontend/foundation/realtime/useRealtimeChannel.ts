/**
 * A component's hold on its tenant's realtime channel: held while enabled,
 * with a tenant and a network; handlers may change without a new hold.
 */
import { createContext, useContext, useEffect, useRef, useSyncExternalStore } from 'react';
import { realtimeRegistry, type RealtimeDisconnectHandler, type RealtimeMessageHandler, type RealtimeRegistry } from './realtimeRegistry';

function subscribeToNetwork(listener: () => void): () => void {
  window.addEventListener('online', listener);
  window.addEventListener('offline', listener);
  return () => {
    window.removeEventListener('online', listener);
    window.removeEventListener('offline', listener);
  };
}

function webViewOnline(): boolean {
  return typeof navigator === 'undefined' || navigator.onLine !== false;
}

/** The registry holders use; the process-wide one unless a test provides another. */
export const RealtimeRegistryContext = createContext<RealtimeRegistry | null>(null);

/** Whether the web view reports a network, as state. */
export function useWebViewOnline(): boolean {
  return useSyncExternalStore(subscribeToNetwork, webViewOnline);
}

export interface RealtimeChannelOptions {
  enabled: boolean;
  tenantId: string | null;
  onMessage: RealtimeMessageHandler;
  onDisconnect?: RealtimeDisconnectHandler;
}

export function useRealtimeChannel({ enabled, tenantId, onMessage, onDisconnect }: RealtimeChannelOptions): void {
  const online = useWebViewOnline();
  const registry = useContext(RealtimeRegistryContext);
  const handlers = useRef({ onMessage, onDisconnect });
  useEffect(() => {
    handlers.current = { onMessage, onDisconnect };
  });
  useEffect(() => {
    if (!enabled || !tenantId || !online) return;
    return (registry ?? realtimeRegistry()).subscribe(
      tenantId,
      (message) => handlers.current.onMessage(message),
      (detail) => handlers.current.onDisconnect?.(detail),
    );
  }, [enabled, tenantId, online, registry]);
}
