/** Who may see the clinical screens: the module switch and the denied state with the screen's own text. */
import { Lock } from 'lucide-react';
import { DENTAL_MODULE_KEY } from '../../../foundation/shell/routeTable';

export function dentalModuleOn(configuration: Readonly<Record<string, unknown>>): boolean {
  return configuration[DENTAL_MODULE_KEY] === true;
}

export function DentalDenied({ message }: { message: string }) {
  return (
    <section className="n6-screen-state" data-testid="dental-denied">
      <Lock size={28} strokeWidth={1.75} aria-hidden="true" />
      <h2>{message}</h2>
    </section>
  );
}
