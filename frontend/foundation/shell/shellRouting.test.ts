import { describe, expect, it } from 'vitest';
import type { Permission } from '../permissions/permissionStrings';
import { dentalSkeletonKind, isDentalPath } from './dentalPaths';
import { isRouteModuleOn } from './moduleSwitch';
import { bottomNavigationItems, navigationRoutes } from './navigationItems';
import { detailIdOf, lookupRoute, outletRoute } from './routeLookup';
import { ROUTES, routeById, type Route } from './routeTable';

const grantAll = () => true;
const grantOnly =
  (...permissions: Permission[]) =>
  (permission: Permission) =>
    permissions.includes(permission);
const ids = (routes: readonly { id: string }[]) => routes.map((route) => route.id);

describe('route lookup', () => {
  it.each<[string, string | null]>([
    ['/patients', 'patients'],
    ['/patients/', 'patients'],
    ['/patients/abc', 'patients'],
    ['/settings/rules', 'rules'],
    ['/settings/rules/', 'rules'],
    ['/settings/other', 'settings'],
    ['/sales/new', 'sale-form'],
    ['/sales/123', 'sales'],
    ['/', 'dashboard'],
    ['/desktop.html', 'dashboard'],
    ['/app/dental.html', 'dashboard'],
    ['/nowhere', null],
    ['/patientsx', null],
  ])('%s resolves to %s', (path, id) => {
    expect(lookupRoute(path)?.id ?? null).toBe(id);
  });

  it('shows the home route’s screen for an unknown path', () => {
    expect(outletRoute('/nowhere').id).toBe('dashboard');
  });

  it.each<[string, string, string | null]>([
    ['patients', '/patients/abc', 'abc'],
    ['patients', '/patients/abc/', 'abc'],
    ['patients', '/patients', null],
    ['patients', '/patients/abc/visits', null],
    ['settings', '/settings/x', null],
  ])('the %s route reads the detail id of %s as %s', (id, path, detail) => {
    expect(detailIdOf(routeById(id) as Route, path)).toBe(detail);
  });
});

describe('module switch', () => {
  const route = (moduleKey?: string) => ({ moduleKey });
  it.each<[string | undefined, Record<string, unknown> | null, boolean]>([
    [undefined, null, true],
    ['features.modules.dentalClinical', { 'features.modules.dentalClinical': true }, true],
    ['features.modules.dentalClinical', { 'features.modules.dentalClinical': 'true' }, false],
    ['features.modules.dentalClinical', { 'locale.code': 'en' }, false],
    ['features.modules.commercial', { 'locale.code': 'en' }, true],
    ['features.modules.commercial', { 'features.modules.commercial': false }, false],
    ['features.modules.commercial', { 'features.modules.commercial': 0 }, true],
    ['features.modules.commercial', null, false],
    ['features.modules.commercial', {}, false],
  ])('a route on %s with %o is on: %s', (moduleKey, configuration, on) => {
    expect(isRouteModuleOn(route(moduleKey), configuration)).toBe(on);
  });

  it('hides the dental routes without the dental module while sales stay unless commercial is false', () => {
    const offered = ids(navigationRoutes(grantAll, { 'locale.code': 'en' }));
    for (const dental of ['appointments', 'patients', 'doctors', 'laboratories', 'materials']) expect(offered).not.toContain(dental);
    expect(offered).toContain('sales');
    expect(ids(navigationRoutes(grantAll, { 'features.modules.commercial': false }))).not.toContain('sales');
  });
});

describe('navigation items', () => {
  it('follows the shell route list’s order and shows a listed route whatever its module, never without permission', () => {
    const configuration = { 'navigation.shellRouteIds': ['patients', 'dashboard', 'unknown', 'devices'] };
    expect(ids(navigationRoutes(grantAll, configuration))).toEqual(['patients', 'dashboard', 'devices']);
    expect(ids(navigationRoutes(grantOnly('tenant:read'), configuration))).toEqual(['dashboard']);
  });

  it.each<[string, unknown]>([
    ['an empty list', []],
    ['a list with a non-text entry', ['patients', 3]],
    ['not a list', 'patients'],
  ])('ignores %s as shell route list and offers every permitted route that is on, in table order', (_case, list) => {
    const configuration = { 'navigation.shellRouteIds': list, 'features.modules.dentalClinical': true };
    expect(ids(navigationRoutes(grantAll, configuration))).toEqual(ids(ROUTES));
  });
});

describe('bottom navigation', () => {
  const items = (routeIds: string[]) => routeIds.map((id) => ({ route: routeById(id) as Route }));

  it('holds the permitted primary routes, at most three, without a shell route list', () => {
    const permitted = items(navigationRoutes(grantOnly('tenant:read', 'sale:read', 'sale:write', 'party:read'), { x: 1 }).map((route) => route.id));
    expect(ids(bottomNavigationItems(permitted, { x: 1 }).map((item) => item.route))).toEqual(['dashboard', 'sale-form', 'sales']);
  });

  it('never holds more than three primary items', () => {
    const many = items(['dashboard', 'sale-form', 'sales', 'dashboard']);
    expect(bottomNavigationItems(many, {})).toHaveLength(3);
  });

  it('holds every item when the configuration has a shell route list', () => {
    const configuration = { 'navigation.shellRouteIds': ['dashboard', 'patients', 'doctors', 'materials', 'settings'] };
    const all = items(navigationRoutes(grantAll, configuration).map((route) => route.id));
    expect(bottomNavigationItems(all, configuration)).toHaveLength(5);
  });
});

describe('dental paths', () => {
  it.each<[string, boolean, string]>([
    ['/', true, 'dashboard'],
    ['/desktop.html', true, 'dashboard'],
    ['/dashboard', true, 'dashboard'],
    ['/patients', true, 'patients'],
    ['/patients/abc', true, 'patient-detail'],
    ['/doctors/abc/', true, 'doctor-detail'],
    ['/materials/m1', true, 'material-detail'],
    ['/settings/rules', true, 'settings'],
    ['/laboratories/l1', true, 'generic'],
    ['/sales', false, 'generic'],
    ['/patientsx', false, 'generic'],
  ])('%s is dental: %s, skeleton %s', (path, dental, kind) => {
    expect(isDentalPath(path)).toBe(dental);
    expect(dentalSkeletonKind(path)).toBe(kind);
  });
});
