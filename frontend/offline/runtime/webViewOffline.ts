/** True when the web view reports no network. */
export function webViewOffline(): boolean {
  return typeof navigator !== 'undefined' && navigator.onLine === false;
}
