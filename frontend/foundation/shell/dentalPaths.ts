/** Paths of the dental screens, and the skeleton the dental boot frame draws for each. */
import { normalizePath } from './routeLookup';

export const DENTAL_PATH_ROOTS = [
  '/dashboard',
  '/appointments',
  '/patients',
  '/doctors',
  '/materials',
  '/expenses',
  '/reports',
  '/settings',
  '/laboratories',
] as const;

/** "/" and the dental roots with everything below them. */
export function isDentalPath(path: string): boolean {
  const normalized = normalizePath(path);
  if (normalized === '/') return true;
  return DENTAL_PATH_ROOTS.some((root) => normalized === root || normalized.startsWith(`${root}/`));
}

export type DentalSkeletonKind =
  | 'dashboard'
  | 'appointments'
  | 'materials'
  | 'material-detail'
  | 'doctors'
  | 'doctor-detail'
  | 'patients'
  | 'patient-detail'
  | 'expenses'
  | 'reports'
  | 'settings'
  | 'generic';

interface SkeletonRule {
  root: string;
  list: DentalSkeletonKind;
  /** The kind for one more path segment, when the list has detail pages. */
  detail?: DentalSkeletonKind;
}

const SKELETON_RULES: readonly SkeletonRule[] = [
  { root: '/dashboard', list: 'dashboard' },
  { root: '/appointments', list: 'appointments' },
  { root: '/materials', list: 'materials', detail: 'material-detail' },
  { root: '/doctors', list: 'doctors', detail: 'doctor-detail' },
  { root: '/patients', list: 'patients', detail: 'patient-detail' },
  { root: '/expenses', list: 'expenses' },
  { root: '/reports', list: 'reports' },
  { root: '/settings', list: 'settings' },
];

export function dentalSkeletonKind(path: string): DentalSkeletonKind {
  const normalized = normalizePath(path);
  if (normalized === '/') return 'dashboard';
  for (const rule of SKELETON_RULES) {
    if (normalized === rule.root) return rule.list;
    if (normalized.startsWith(`${rule.root}/`)) return rule.detail ?? rule.list;
  }
  return 'generic';
}
