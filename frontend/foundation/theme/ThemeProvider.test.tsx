// @vitest-environment jsdom
import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useLocale } from '../i18n/LocaleContext';
import { DISPLAY_FONT_TABLE } from './displayFonts';
import { ThemeProvider } from './ThemeProvider';

afterEach(() => {
  cleanup();
  window.localStorage.clear();
  document.documentElement.lang = '';
  document.documentElement.dir = '';
  vi.restoreAllMocks();
});

function LocaleProbe() {
  const { locale } = useLocale();
  return <span data-testid="probe">{locale}</span>;
}

function shellOf(): HTMLElement {
  const shell = screen.getByTestId('probe').closest('.app-shell');
  if (!(shell instanceof HTMLElement)) throw new Error('no shell element');
  return shell;
}

describe('ThemeProvider', () => {
  it('applies language, direction, attributes and variables', () => {
    render(
      <ThemeProvider
        configuration={{
          'locale.code': 'ar',
          'theme.mode': 'system',
          'theme.spacing.density': 'compact',
          'theme.button.emphasis': 'outline',
          'theme.elevation.intensity': 'elevated',
          'theme.surface.texture': 'subtle-grid',
          'theme.colors': { primary: '#ffff00', onPrimary: '#ffffff' },
          'theme.displayFont': 'system',
        }}
      >
        <LocaleProbe />
      </ThemeProvider>,
    );
    const shell = shellOf();
    expect(shell.className).toBe('app-shell rtl');
    expect({
      direction: shell.dataset.themeDirection,
      mode: shell.dataset.themeMode,
      density: shell.dataset.density,
      emphasis: shell.dataset.buttonEmphasis,
      elevation: shell.dataset.elevationIntensity,
      texture: shell.dataset.surfaceTexture,
    }).toEqual({ direction: 'rtl', mode: 'light', density: 'compact', emphasis: 'outline', elevation: 'elevated', texture: 'subtle-grid' });
    expect(shell.style.getPropertyValue('--theme-primary')).toBe('#ffff00');
    expect(shell.style.getPropertyValue('--theme-on-primary')).toBe('#000000');
    expect(shell.style.height).toBe('100dvh');
    expect(shell.style.overflow).toBe('hidden');
    expect(document.documentElement.lang).toBe('ar');
    expect(document.documentElement.dir).toBe('rtl');
    expect(window.localStorage.getItem('n6.locale')).toBe('ar');
    expect(screen.getByTestId('probe').textContent).toBe('ar');
  });

  it('follows a language change and stores it', () => {
    const { rerender } = render(
      <ThemeProvider configuration={{ 'locale.code': 'ar' }}>
        <LocaleProbe />
      </ThemeProvider>,
    );
    rerender(
      <ThemeProvider configuration={{ 'locale.code': 'en' }}>
        <LocaleProbe />
      </ThemeProvider>,
    );
    expect(shellOf().className).toBe('app-shell ltr');
    expect(document.documentElement.lang).toBe('en');
    expect(document.documentElement.dir).toBe('ltr');
    expect(window.localStorage.getItem('n6.locale')).toBe('en');
  });

  it('loads the display font once and never the system font', () => {
    const entry = DISPLAY_FONT_TABLE['readex-pro'] as { load: () => Promise<unknown> };
    const load = vi.spyOn(entry, 'load').mockResolvedValue(undefined);
    const first = render(
      <ThemeProvider configuration={{ 'theme.displayFont': 'readex-pro' }}>
        <LocaleProbe />
      </ThemeProvider>,
    );
    first.unmount();
    render(
      <ThemeProvider configuration={{ 'theme.displayFont': 'readex-pro', 'theme.mode': 'dark' }}>
        <LocaleProbe />
      </ThemeProvider>,
    );
    expect(load).toHaveBeenCalledTimes(1);
  });
});
