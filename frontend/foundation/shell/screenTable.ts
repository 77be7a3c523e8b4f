/**
 * Which screen each route shows. Feature screens register here as they
 * arrive; a route without an entry shows the placeholder. Screens load on
 * demand and are preloaded when their navigation item is pointed at.
 */
import { lazy, type ComponentType, type LazyExoticComponent } from 'react';
import type { Locale } from '../i18n/locale';
import type { Permission } from '../permissions/permissionStrings';
import type { Route, RouteId } from './routeTable';

/** What every screen receives from the shell. */
export interface ScreenProps {
  route: Route;
  path: string;
  query: string;
  /** The record id of a detail path, else null. */
  detailId: string | null;
  can: (permission: Permission) => boolean;
  configuration: Readonly<Record<string, unknown>>;
  configurationReady: boolean;
  configurationUsable: boolean;
  selectedTenantId: string | null;
  tenantDisplayName: string | null;
  navigate: (address: string) => void;
  formatNumber: (value: number) => string;
  locale: Locale;
  routeLabel: string;
}

export type ScreenLoader = () => Promise<{ default: ComponentType<ScreenProps> }>;

/** A route's screens: for dental tenants (list and detail) and for other tenants. */
export interface ScreenEntry {
  dental?: ScreenLoader;
  dentalDetail?: ScreenLoader;
  general?: ScreenLoader;
}

const SCREEN_TABLE: Partial<Record<RouteId, ScreenEntry>> = {};

export function registerScreens(entries: Partial<Record<RouteId, ScreenEntry>>): void {
  for (const [id, entry] of Object.entries(entries) as Array<[RouteId, ScreenEntry]>) {
    SCREEN_TABLE[id] = { ...SCREEN_TABLE[id], ...entry };
  }
}

export function screenLoaderFor(routeId: RouteId, dentalTenant: boolean, detail: boolean): ScreenLoader | undefined {
  const entry = SCREEN_TABLE[routeId];
  if (!entry) return undefined;
  if (!dentalTenant) return entry.general;
  return detail ? (entry.dentalDetail ?? entry.dental) : entry.dental;
}

const lazyScreens = new Map<ScreenLoader, LazyExoticComponent<ComponentType<ScreenProps>>>();

export function lazyScreen(loader: ScreenLoader): LazyExoticComponent<ComponentType<ScreenProps>> {
  let component = lazyScreens.get(loader);
  if (!component) {
    component = lazy(loader);
    lazyScreens.set(loader, component);
  }
  return component;
}

/** Starts loading a route's screen code (its list, or its record screen); failures surface when the screen renders. */
export function preloadScreen(routeId: RouteId, dentalTenant: boolean, detail = false): void {
  screenLoaderFor(routeId, dentalTenant, detail)?.().catch(() => undefined);
}
