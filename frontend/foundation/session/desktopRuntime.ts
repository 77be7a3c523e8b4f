/** Which runtime the client runs in, for screens that differ between the desktop host and elsewhere. */
import { isDesktopRuntime } from '../desktop/desktopSession';

/** True when the client runs inside the desktop host. */
export function runsInDesktopHost(): boolean {
  return isDesktopRuntime();
}
