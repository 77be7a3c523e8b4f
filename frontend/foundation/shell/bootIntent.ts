/**
 * A pending request to show sign-in at once, skipping discovery: the
 * session-storage key or the root attribute, each removed when read.
 */

export const BOOT_INTENT_KEY = 'n6-dental-boot-intent';
export const LOGIN_REQUESTED_ATTRIBUTE = 'data-n6-dental-login-requested';

export function consumeLoginIntent(doc: Document = document): boolean {
  let intent = false;
  try {
    if (window.sessionStorage.getItem(BOOT_INTENT_KEY) === 'login') {
      window.sessionStorage.removeItem(BOOT_INTENT_KEY);
      intent = true;
    }
  } catch {
    // storage unavailable
  }
  const root = doc.documentElement;
  if (root.getAttribute(LOGIN_REQUESTED_ATTRIBUTE) === 'true') {
    root.removeAttribute(LOGIN_REQUESTED_ATTRIBUTE);
    intent = true;
  }
  return intent;
}

export function requestLoginAtNextStart(): void {
  try {
    window.sessionStorage.setItem(BOOT_INTENT_KEY, 'login');
  } catch {
    // storage unavailable: discovery runs instead
  }
}

/** The boot document shows its own boot surface while the application renders nothing. */
export function isDesktopBootDocument(doc: Document = document): boolean {
  return doc.documentElement.getAttribute('data-n6-desktop-boot') === 'true';
}
