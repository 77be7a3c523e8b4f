/**
 * Registrations the application performs once before its first render.
 * The page builder's built-in slot components register here when the
 * configuration module provides them.
 */

type Registration = () => void;

const APPLICATION_REGISTRATIONS: readonly Registration[] = [];

let registered = false;

export function registerApplicationParts(): void {
  if (registered) return;
  registered = true;
  for (const register of APPLICATION_REGISTRATIONS) register();
}
