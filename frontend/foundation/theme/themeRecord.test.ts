// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { computeTheme, themeColors, themeStyleVariables } from './themeRecord';

afterEach(() => {
  window.localStorage.clear();
  document.documentElement.lang = '';
});

describe('themeColors', () => {
  it('keeps the defaults with their own text colours', () => {
    expect(themeColors(undefined)).toEqual({
      primary: '#1d4ed8',
      onPrimary: '#ffffff',
      background: '#ffffff',
      foreground: '#000000',
      surface: '#f3f4f6',
      onSurface: '#000000',
    });
  });

  it('recomputes text colours for contrast whatever the configuration says', () => {
    const colors = themeColors({ primary: '#ffff00', onPrimary: '#ffffff', background: '#111111', foreground: '#000000', surface: '#1f2937' });
    expect(colors).toMatchObject({ primary: '#ffff00', onPrimary: '#000000', background: '#111111', foreground: '#ffffff', onSurface: '#ffffff' });
  });

  it('ignores colours that are not #RRGGBB', () => {
    expect(themeColors({ primary: 'red', surface: '#fff', background: '#ABCDEF' })).toMatchObject({
      primary: '#1d4ed8',
      surface: '#f3f4f6',
      background: '#abcdef',
    });
  });
});

describe('computeTheme', () => {
  it.each([
    [{ 'locale.code': 'ar', 'locale.direction': 'ltr' }, 'ar', 'rtl'],
    [{ 'locale.code': 'en', 'locale.direction': 'rtl' }, 'en', 'ltr'],
  ])('%j gives %s / %s', (configuration, locale, direction) => {
    const theme = computeTheme(configuration);
    expect(theme).toMatchObject({ locale, direction });
    expect(theme.tenantTokens.direction).toBe(direction);
  });

  it.each([
    ['system', 'light'],
    ['dark', 'dark'],
    ['light', 'light'],
    ['neon', 'light'],
    [undefined, 'light'],
  ])('theme.mode %s renders %s', (mode, expected) => {
    expect(computeTheme({ 'theme.mode': mode }).tenantTokens.mode).toBe(expected);
  });

  it('falls back to defaults for unknown values', () => {
    const theme = computeTheme({
      'theme.displayFont': 'comic',
      'theme.border.radius': 'xl',
      'theme.spacing.density': 'roomy',
      'theme.typography.scale': 'huge',
    });
    expect(theme.tenantTokens.displayFont).toBe('cairo');
    expect(theme).toMatchObject({ borderRadius: 'md', spacingDensity: 'comfortable', typographyScale: 'comfortable' });
  });

  it('takes the terminology of the current direction', () => {
    const configuration = { 'locale.code': 'ar', 'terminology.ar': { party: 'مريض' }, 'terminology.en': { party: 'Patient' } };
    expect(computeTheme(configuration).terminology).toEqual({ party: 'مريض' });
  });
});

describe('themeStyleVariables', () => {
  it.each([
    [{ 'theme.typography.scale': 'compact', 'theme.border.radius': 'none', 'theme.spacing.density': 'compact' }, '0.9rem', '0px', ['0.25rem', '0.5rem', '0.75rem']],
    [{}, '1rem', '8px', ['0.5rem', '1rem', '1.5rem']],
    [{ 'theme.typography.scale': 'spacious', 'theme.border.radius': 'lg', 'theme.spacing.density': 'spacious' }, '1.125rem', '16px', ['0.75rem', '1.25rem', '2rem']],
    [{ 'theme.border.radius': 'sm' }, '1rem', '4px', ['0.5rem', '1rem', '1.5rem']],
  ])('sizes for %j', (configuration, fontSize, radius, spaces) => {
    const variables = themeStyleVariables(computeTheme(configuration));
    expect(variables['--theme-font-size']).toBe(fontSize);
    expect(variables['--theme-radius']).toBe(radius);
    expect([variables['--theme-space-sm'], variables['--theme-space-md'], variables['--theme-space-lg']]).toEqual(spaces);
  });

  it.each([
    ['light', { '--n6-danger-text': '#991b1b', '--n6-danger-bg': '#fee2e2', '--n6-danger-border': '#fca5a5' }],
    ['dark', { '--n6-danger-text': '#fecaca', '--n6-danger-bg': '#450a0a', '--n6-danger-border': '#ef4444' }],
  ])('danger colours in %s mode', (mode, expected) => {
    expect(themeStyleVariables(computeTheme({ 'theme.mode': mode }))).toMatchObject(expected);
  });

  it('names the display font stack', () => {
    expect(themeStyleVariables(computeTheme({ 'theme.displayFont': 'tajawal' }))['--theme-display-font-family']).toBe(
      "'Tajawal', 'Noto Sans Arabic', 'Cairo', sans-serif",
    );
    expect(themeStyleVariables(computeTheme({ 'theme.displayFont': 'system' }))['--theme-display-font-family']).toBe('inherit');
  });
});
