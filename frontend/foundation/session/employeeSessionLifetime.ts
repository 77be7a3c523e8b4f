/** The absolute lifetime of an employee's session on the service (configuration key `session.employeeAbsoluteTtlSeconds`). */

export const EMPLOYEE_SESSION_TTL_KEY = 'session.employeeAbsoluteTtlSeconds';

export const EMPLOYEE_SESSION_TTL_CHOICES = [
  { seconds: 28_800, label: '8h' },
  { seconds: 86_400, label: '1d' },
  { seconds: 604_800, label: '7d' },
  { seconds: 2_592_000, label: '30d' },
] as const;

export const DEFAULT_EMPLOYEE_SESSION_TTL_SECONDS = 86_400;

function isChoice(value: unknown): value is number {
  return EMPLOYEE_SESSION_TTL_CHOICES.some((choice) => choice.seconds === value);
}

/** One of the four lifetimes: the value, else the fallback when it is one, else one day. */
export function normalizeEmployeeSessionTtl(value: unknown, fallback?: unknown): number {
  if (isChoice(value)) return value;
  if (isChoice(fallback)) return fallback;
  return DEFAULT_EMPLOYEE_SESSION_TTL_SECONDS;
}
