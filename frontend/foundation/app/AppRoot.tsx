import { BootGate } from '../shell/BootGate';
import { SessionProvider } from '../session/SessionProvider';
import { registeredSessionOptions } from './registeredSessionOptions';

/**
 * The root view: the session provider around the boot gate. While the
 * session loads the gate renders nothing, so the boot surface stays; the
 * first view it mounts hides it.
 */
export function AppRoot() {
  return (
    <SessionProvider options={registeredSessionOptions()}>
      <BootGate />
    </SessionProvider>
  );
}
