/**
 * Whether the client was entered as the dental product, decided by the
 * window's host name. On the desktop the application origin is not one of
 * these hosts; the dental preference then comes from the desktop product.
 */

export const ENTRY_PRODUCT_CONTEXT_KEY = 'n6.entryProductContext';

/** The dental product's public web host and two local development names. */
export const DENTAL_ENTRY_HOST_NAMES: ReadonlySet<string> = new Set([
  'dental.n6dental.app',
  'dental.localhost',
  'dental.n6.test',
]);

export function isDentalEntryHost(hostName: string): boolean {
  return DENTAL_ENTRY_HOST_NAMES.has(hostName.trim().toLowerCase());
}

/** Decides the entry context from the current window and records "dental" when it applies. */
export function establishEntryProductContext(hostName: string = window.location.hostname): boolean {
  const dental = isDentalEntryHost(hostName);
  if (dental) {
    try {
      window.sessionStorage.setItem(ENTRY_PRODUCT_CONTEXT_KEY, 'dental');
    } catch {
      // storage unavailable: the marker is only a hint
    }
  }
  return dental;
}

export function readEntryProductContext(): 'dental' | undefined {
  try {
    return window.sessionStorage.getItem(ENTRY_PRODUCT_CONTEXT_KEY) === 'dental' ? 'dental' : undefined;
  } catch {
    return undefined;
  }
}
