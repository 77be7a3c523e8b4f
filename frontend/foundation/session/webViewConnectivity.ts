/**
 * The web view's online and offline events, as the signed-in runtime hands
 * them to the API client: while the web view says it is offline, requests
 * are refused on this machine.
 */
import { useEffect } from 'react';
import { setForcedOffline } from '../api/localGate';

/** Forces requests offline on the web view's "offline" event and lifts that on "online" and on unmount. */
export function useWebViewConnectivityGate(): void {
  useEffect(() => {
    const goOffline = () => setForcedOffline(true);
    const goOnline = () => setForcedOffline(false);
    window.addEventListener('offline', goOffline);
    window.addEventListener('online', goOnline);
    return () => {
      window.removeEventListener('offline', goOffline);
      window.removeEventListener('online', goOnline);
      setForcedOffline(false);
    };
  }, []);
}
