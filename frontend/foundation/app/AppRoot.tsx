import { BootGate } from '../shell/BootGate';
import { shellParts } from '../shell/shellParts';
import { SessionProvider } from '../session/SessionProvider';

/**
 * The root view: the session provider around the boot gate. While the
 * session loads the gate renders nothing, so the boot surface stays; the
 * first view it mounts hides it.
 */
export function AppRoot() {
  return (
    <SessionProvider options={{ openOfflineUnlockedWorkspace: shellParts().openOfflineUnlockedWorkspace }}>
      <BootGate />
    </SessionProvider>
  );
}
