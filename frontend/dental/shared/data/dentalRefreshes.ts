/**
 * Which views refresh after changes the replica pulled from the service (by
 * entity type, from the replica's applied event). The rules come from the
 * clinic areas (dental/areas.ts): each area states, for the entity types it
 * owns, the key prefixes a pulled change refreshes, possibly other areas' keys
 * too; an entity type that feeds no view says so with an empty rule. A
 * screen's own change refreshes what its area's data module lists. The query
 * cache refreshes the active queries under the prefixes.
 */
import type { DentalQueryKey } from './dentalQueryKeys';

/** A pulled change as the replica's applied event summarises it. */
export interface PulledChange {
  entityType: string;
  entityId: string;
  patientId: string | null;
  materialId: string | null;
}

/** The prefixes a pulled change of one of `entityTypes` refreshes. */
export interface PulledRefreshRule {
  entityTypes: readonly string[];
  refresh: (tenant: string, change: PulledChange) => DentalQueryKey[];
}

/** What a clinic area registers with the clinic screens' data (one entry of dental/areas.ts). */
export interface ClinicAreaRegistration {
  name: string;
  pulledRefreshes: readonly PulledRefreshRule[];
}

/** A rule for entity types whose pulled changes feed no view of their own (yet). */
export function refreshesNothing(...entityTypes: string[]): PulledRefreshRule {
  return { entityTypes, refresh: () => [] };
}

/** The prefixes every area's rules give for the change, in the areas' order. */
export function refreshesAfterPulledChangeIn(areas: readonly ClinicAreaRegistration[], tenant: string, change: PulledChange): DentalQueryKey[] {
  return areas.flatMap((area) => area.pulledRefreshes.filter((rule) => rule.entityTypes.includes(change.entityType)).flatMap((rule) => rule.refresh(tenant, change)));
}

/** Duplicates collapsed, and keys covered by a shorter prefix in the list dropped. */
export function collapseRefreshes(keys: readonly DentalQueryKey[]): DentalQueryKey[] {
  const unique = [...new Map(keys.map((key) => [JSON.stringify(key), key])).values()];
  return unique.filter(
    (key) => !unique.some((other) => other !== key && other.length < key.length && other.every((part, index) => JSON.stringify(part) === JSON.stringify(key[index]))),
  );
}
