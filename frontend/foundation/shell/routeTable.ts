/** The shell's routes, in the order the navigation offers them. */
import type { MessageKey } from '../i18n/messageKeys';
import type { TerminologyEntity } from '../i18n/terminology';
import type { Permission } from '../permissions/permissionStrings';

export const ROUTE_IDS = [
  'dashboard',
  'appointments',
  'sale-form',
  'sales',
  'purchases',
  'expenses',
  'inventory',
  'parties',
  'patients',
  'doctors',
  'laboratories',
  'materials',
  'debts',
  'reports',
  'settings',
  'page-builder',
  'rules',
  'reconciliation',
  'devices',
] as const;
export type RouteId = (typeof ROUTE_IDS)[number];

export const DENTAL_MODULE_KEY = 'features.modules.dentalClinical';
export const COMMERCIAL_MODULE_KEY = 'features.modules.commercial';
export const INVENTORY_MODULE_KEY = 'features.modules.inventory';
export const LEDGER_MODULE_KEY = 'features.modules.ledger';

export interface Route {
  id: RouteId;
  path: string;
  labelKey: MessageKey;
  permission: Permission;
  /** A configuration key that must be on for the route to be offered. */
  moduleKey?: string;
  terminologyEntity?: TerminologyEntity;
  /** Offered in the bottom navigation when there is no shell route list. */
  primary?: boolean;
  /** A list whose records open at one more path segment. */
  hasDetailPaths?: boolean;
}

export const ROUTES: readonly Route[] = [
  { id: 'dashboard', path: '/', labelKey: 'nav.dashboard', permission: 'tenant:read', primary: true },
  { id: 'appointments', path: '/appointments', labelKey: 'nav.appointments', permission: 'sale:read', moduleKey: DENTAL_MODULE_KEY },
  { id: 'sale-form', path: '/sales/new', labelKey: 'nav.saleForm', permission: 'sale:write', moduleKey: COMMERCIAL_MODULE_KEY, terminologyEntity: 'sale', primary: true },
  { id: 'sales', path: '/sales', labelKey: 'nav.sales', permission: 'sale:read', moduleKey: COMMERCIAL_MODULE_KEY, terminologyEntity: 'sale', primary: true },
  { id: 'purchases', path: '/purchases', labelKey: 'nav.purchases', permission: 'purchase:read', moduleKey: COMMERCIAL_MODULE_KEY, terminologyEntity: 'purchase' },
  { id: 'expenses', path: '/expenses', labelKey: 'nav.expenses', permission: 'expense:read', moduleKey: COMMERCIAL_MODULE_KEY },
  { id: 'inventory', path: '/inventory', labelKey: 'nav.inventory', permission: 'inventory:read', moduleKey: INVENTORY_MODULE_KEY, terminologyEntity: 'product' },
  { id: 'parties', path: '/parties', labelKey: 'nav.parties', permission: 'party:read', moduleKey: COMMERCIAL_MODULE_KEY, terminologyEntity: 'party' },
  { id: 'patients', path: '/patients', labelKey: 'nav.patients', permission: 'party:read', moduleKey: DENTAL_MODULE_KEY, hasDetailPaths: true },
  { id: 'doctors', path: '/doctors', labelKey: 'nav.doctors', permission: 'party:read', moduleKey: DENTAL_MODULE_KEY, hasDetailPaths: true },
  { id: 'laboratories', path: '/laboratories', labelKey: 'nav.laboratories', permission: 'expense:read', moduleKey: DENTAL_MODULE_KEY, hasDetailPaths: true },
  { id: 'materials', path: '/materials', labelKey: 'nav.materials', permission: 'inventory:read', moduleKey: DENTAL_MODULE_KEY, hasDetailPaths: true },
  { id: 'debts', path: '/debts', labelKey: 'nav.debts', permission: 'party:read', moduleKey: COMMERCIAL_MODULE_KEY },
  { id: 'reports', path: '/reports', labelKey: 'nav.reports', permission: 'report:read', moduleKey: LEDGER_MODULE_KEY },
  { id: 'settings', path: '/settings', labelKey: 'nav.settings', permission: 'tenant:read' },
  { id: 'page-builder', path: '/settings/page-builder', labelKey: 'nav.pageBuilder', permission: 'configuration:manage' },
  { id: 'rules', path: '/settings/rules', labelKey: 'nav.rules', permission: 'configuration:manage' },
  { id: 'reconciliation', path: '/reconciliation', labelKey: 'nav.reconciliation', permission: 'sync:read' },
  { id: 'devices', path: '/devices', labelKey: 'nav.devices', permission: 'sync:manage' },
];

const ROUTES_BY_ID: ReadonlyMap<string, Route> = new Map(ROUTES.map((route) => [route.id, route]));

export function routeById(id: string): Route | undefined {
  return ROUTES_BY_ID.get(id);
}

export const HOME_ROUTE: Route = ROUTES[0] as Route;
