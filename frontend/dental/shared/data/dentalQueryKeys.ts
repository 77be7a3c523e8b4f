/**
 * The clinic screens' query keys. Every key starts with "dental" and the
 * tenant, then the area's part; a key without its params is the prefix of
 * every variant, so refreshing it refreshes them all. Joined by "|" a key is
 * also the read path's cache key.
 *
 * Each clinic area declares its own keys in its data folder (`areaKey`); the
 * patient's keys are here because every part of a patient's record (tooth
 * notes, timeline, visits, payments, files…) is read under the patient's key.
 */
export type DentalQueryKey = readonly unknown[];

export type KeyParams = Readonly<Record<string, unknown>> | undefined;

/** `key`, with `params` last when there are any. */
export function withParams(key: readonly unknown[], params: KeyParams): DentalQueryKey {
  return params === undefined ? key : [...key, params];
}

/** A key of a clinic area: "dental", the tenant, then the area's parts. */
export function areaKey(tenant: string, ...parts: readonly unknown[]): DentalQueryKey {
  return ['dental', tenant, ...parts];
}

/** A part of a patient's record read on its own, under the patient's key ("timeline", "tooth-notes", "payments"…). */
export type PatientPart = string;

export const dentalKeys = {
  all: (tenant: string): DentalQueryKey => areaKey(tenant),
  patients: (tenant: string, params?: KeyParams) => withParams(areaKey(tenant, 'patients', 'list'), params),
  patient: (tenant: string, partyId: string): DentalQueryKey => areaKey(tenant, 'patients', 'detail', partyId),
  patientPart: (tenant: string, partyId: string, part: PatientPart): DentalQueryKey => [...dentalKeys.patient(tenant, partyId), part],
  /** The patient's key when the change names one, else the patients list. */
  patientOrList: (tenant: string, partyId: string | null): DentalQueryKey => (partyId ? dentalKeys.patient(tenant, partyId) : dentalKeys.patients(tenant)),
};

/** A key whose prefix is `prefix` (what refreshing `prefix` reaches). */
export function keyStartsWith(key: readonly unknown[], prefix: readonly unknown[]): boolean {
  return prefix.length <= key.length && prefix.every((part, index) => JSON.stringify(part) === JSON.stringify(key[index]));
}
