/** Which session states put a banner over the signed-in shell, and what it offers. */
import type { MessageKey } from '../i18n/messageKeys';
import type { SessionStateName } from '../session/sessionStateMachine';

export interface SessionBannerRule {
  messageKey: MessageKey;
  /** Offers a password field that signs in again with the signed-in e-mail. */
  offersSignIn: boolean;
}

export const SESSION_BANNER_RULES: Readonly<Partial<Record<SessionStateName, SessionBannerRule>>> = {
  revoked: { messageKey: 'offline.runtime.revoked', offersSignIn: false },
  expired: { messageKey: 'offline.runtime.expired', offersSignIn: true },
  mismatch: { messageKey: 'offline.runtime.mismatch', offersSignIn: true },
};
