import { useEffect, useMemo, type CSSProperties, type ReactNode } from 'react';
import { LocaleProvider } from '../i18n/LocaleContext';
import { storeLocale } from '../i18n/locale';
import { loadDisplayFont } from './displayFonts';
import { computeTheme, themeStyleVariables } from './themeRecord';

/**
 * Applies the tenant's theme around the shell: language and direction on
 * the document, the display font, the style variables and data attributes.
 */
export function ThemeProvider({
  configuration,
  children,
}: {
  configuration: Readonly<Record<string, unknown>> | null | undefined;
  children: ReactNode;
}) {
  const theme = useMemo(() => computeTheme(configuration), [configuration]);
  const { locale, direction, terminology } = theme;
  const { displayFont } = theme.tenantTokens;

  useEffect(() => {
    document.documentElement.lang = locale;
    document.documentElement.dir = direction;
    storeLocale(locale);
  }, [locale, direction]);

  useEffect(() => {
    if (displayFont !== 'system') loadDisplayFont(displayFont).catch(() => undefined);
  }, [displayFont]);

  const localeValue = useMemo(() => ({ locale, terminology }), [locale, terminology]);
  const style = {
    ...themeStyleVariables(theme),
    height: '100dvh',
    overflow: 'hidden',
    backgroundColor: 'var(--theme-background)',
    color: 'var(--theme-foreground)',
    fontFamily: 'var(--theme-display-font-family)',
    fontSize: 'var(--theme-font-size)',
  } as CSSProperties;

  return (
    <div
      className={`app-shell ${direction}`}
      dir={direction}
      data-theme-direction={direction}
      data-theme-mode={theme.tenantTokens.mode}
      data-density={theme.spacingDensity}
      data-button-emphasis={theme.tenantTokens.buttonEmphasis}
      data-elevation-intensity={theme.tenantTokens.elevationIntensity}
      data-surface-texture={theme.tenantTokens.surfaceTexture}
      style={style}
    >
      <LocaleProvider value={localeValue}>{children}</LocaleProvider>
    </div>
  );
}
