/** The session controller's options that the registered parts supply: the offline unlock, and what to forget once nobody is signed in. */
import type { SessionControllerOptions } from '../session/sessionController';
import { shellParts } from '../shell/shellParts';

export function registeredSessionOptions(): SessionControllerOptions {
  const { openOfflineUnlockedWorkspace, onSignedOut } = shellParts();
  return { openOfflineUnlockedWorkspace, onSignedOut };
}
