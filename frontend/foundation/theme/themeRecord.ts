/** The theme computed from a tenant configuration, and the style variables it sets. */
import { directionOf, localeOfConfiguration, type Direction, type Locale } from '../i18n/locale';
import { terminologyOfConfiguration, type Terminology } from '../i18n/terminology';
import { isHexColor, readableTextColor } from './contrast';
import { DISPLAY_FONT_TABLE, isDisplayFont, type DisplayFont } from './displayFonts';
import { STATUS_PALETTE, type ThemeMode } from './statusPalette';

export const THEME_COLOR_NAMES = ['primary', 'onPrimary', 'background', 'foreground', 'surface', 'onSurface'] as const;
export type ThemeColorName = (typeof THEME_COLOR_NAMES)[number];
export type ThemeColors = Record<ThemeColorName, string>;

export const DEFAULT_THEME_COLORS: Readonly<ThemeColors> = {
  primary: '#1d4ed8',
  onPrimary: '#ffffff',
  background: '#ffffff',
  foreground: '#000000',
  surface: '#f3f4f6',
  onSurface: '#000000',
};

export type Scale = 'compact' | 'comfortable' | 'spacious';
export type BorderRadius = 'none' | 'sm' | 'md' | 'lg';
export type SurfaceTexture = 'none' | 'subtle-dot' | 'subtle-grid';
export type ButtonEmphasis = 'fill' | 'border-bottom' | 'outline';
export type ElevationIntensity = 'flat' | 'subtle' | 'elevated';

export interface TenantTokens extends ThemeColors {
  mode: ThemeMode;
  density: Scale;
  direction: Direction;
  displayFont: DisplayFont;
  surfaceTexture: SurfaceTexture;
  buttonEmphasis: ButtonEmphasis;
  elevationIntensity: ElevationIntensity;
}

export interface ThemeRecord {
  direction: Direction;
  locale: Locale;
  colors: ThemeColors;
  tenantTokens: TenantTokens;
  typographyScale: Scale;
  spacingDensity: Scale;
  borderRadius: BorderRadius;
  terminology: Terminology;
}

type Configuration = Readonly<Record<string, unknown>> | null | undefined;

function oneOf<T extends string>(value: unknown, allowed: readonly T[], fallback: T): T {
  return typeof value === 'string' && (allowed as readonly string[]).includes(value) ? (value as T) : fallback;
}

const SCALES: readonly Scale[] = ['compact', 'comfortable', 'spacious'];

/** Defaults overlaid with the configured colours; text colours are then chosen for contrast. */
export function themeColors(configured: unknown): ThemeColors {
  const colors: ThemeColors = { ...DEFAULT_THEME_COLORS };
  if (configured !== null && typeof configured === 'object' && !Array.isArray(configured)) {
    for (const name of THEME_COLOR_NAMES) {
      const value = (configured as Record<string, unknown>)[name];
      if (isHexColor(value)) colors[name] = value.toLowerCase();
    }
  }
  colors.onPrimary = readableTextColor(colors.primary);
  colors.foreground = readableTextColor(colors.background);
  colors.onSurface = readableTextColor(colors.surface);
  return colors;
}

export function computeTheme(configuration: Configuration): ThemeRecord {
  const locale = localeOfConfiguration(configuration);
  const direction = directionOf(locale);
  const colors = themeColors(configuration?.['theme.colors']);
  const displayFont = configuration?.['theme.displayFont'];
  const spacingDensity = oneOf(configuration?.['theme.spacing.density'], SCALES, 'comfortable');
  return {
    direction,
    locale,
    colors,
    tenantTokens: {
      mode: configuration?.['theme.mode'] === 'dark' ? 'dark' : 'light',
      density: spacingDensity,
      direction,
      displayFont: isDisplayFont(displayFont) ? displayFont : 'cairo',
      surfaceTexture: oneOf(configuration?.['theme.surface.texture'], ['none', 'subtle-dot', 'subtle-grid'], 'none'),
      buttonEmphasis: oneOf(configuration?.['theme.button.emphasis'], ['fill', 'border-bottom', 'outline'], 'fill'),
      elevationIntensity: oneOf(configuration?.['theme.elevation.intensity'], ['flat', 'subtle', 'elevated'], 'subtle'),
      ...colors,
    },
    typographyScale: oneOf(configuration?.['theme.typography.scale'], SCALES, 'comfortable'),
    spacingDensity,
    borderRadius: oneOf(configuration?.['theme.border.radius'], ['none', 'sm', 'md', 'lg'], 'md'),
    terminology: terminologyOfConfiguration(configuration, direction),
  };
}

const FONT_SIZES: Record<Scale, string> = { compact: '0.9rem', comfortable: '1rem', spacious: '1.125rem' };
const RADII: Record<BorderRadius, string> = { none: '0px', sm: '4px', md: '8px', lg: '16px' };
const SPACING: Record<Scale, readonly [string, string, string]> = {
  compact: ['0.25rem', '0.5rem', '0.75rem'],
  comfortable: ['0.5rem', '1rem', '1.5rem'],
  spacious: ['0.75rem', '1.25rem', '2rem'],
};

/** The CSS custom properties the theme sets on its element. */
export function themeStyleVariables(theme: ThemeRecord): Record<string, string> {
  const [spaceSm, spaceMd, spaceLg] = SPACING[theme.spacingDensity];
  const danger = STATUS_PALETTE[theme.tenantTokens.mode].danger;
  return {
    '--theme-primary': theme.colors.primary,
    '--theme-on-primary': theme.colors.onPrimary,
    '--theme-background': theme.colors.background,
    '--theme-foreground': theme.colors.foreground,
    '--theme-surface': theme.colors.surface,
    '--theme-on-surface': theme.colors.onSurface,
    '--theme-font-size': FONT_SIZES[theme.typographyScale],
    '--theme-radius': RADII[theme.borderRadius],
    '--theme-space-sm': spaceSm,
    '--theme-space-md': spaceMd,
    '--theme-space-lg': spaceLg,
    '--n6-danger-text': danger.text,
    '--n6-danger-bg': danger.background,
    '--n6-danger-border': danger.border,
    '--theme-display-font-family': DISPLAY_FONT_TABLE[theme.tenantTokens.displayFont].stack,
  };
}
