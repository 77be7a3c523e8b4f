/**
 * The display fonts a tenant can choose. Their files ship with the client
 * and each font's weights are loaded the first time it is used.
 */

export const DISPLAY_FONTS = ['cairo', 'noto-kufi-arabic', 'readex-pro', 'tajawal', 'ibm-plex-arabic', 'system'] as const;
export type DisplayFont = (typeof DISPLAY_FONTS)[number];

interface DisplayFontEntry {
  stack: string;
  weights: readonly number[];
  /** Loads the font's @font-face rules; absent for the inherited system font. */
  load?: () => Promise<unknown>;
}

export const DISPLAY_FONT_TABLE: Readonly<Record<DisplayFont, DisplayFontEntry>> = {
  cairo: {
    stack: "'Cairo', 'Noto Sans Arabic', 'Segoe UI', sans-serif",
    weights: [400, 600, 700],
    load: () => import('./fonts/cairo.css'),
  },
  'noto-kufi-arabic': {
    stack: "'Noto Kufi Arabic', 'Cairo', 'Segoe UI', sans-serif",
    weights: [400, 600, 700],
    load: () => import('./fonts/noto-kufi-arabic.css'),
  },
  'readex-pro': {
    stack: "'Readex Pro', 'Noto Sans Arabic', 'Cairo', sans-serif",
    weights: [400, 600, 700],
    load: () => import('./fonts/readex-pro.css'),
  },
  tajawal: {
    stack: "'Tajawal', 'Noto Sans Arabic', 'Cairo', sans-serif",
    weights: [400, 500, 700],
    load: () => import('./fonts/tajawal.css'),
  },
  'ibm-plex-arabic': {
    stack: "'IBM Plex Sans Arabic', 'Noto Sans Arabic', 'Cairo', sans-serif",
    weights: [400, 500, 700],
    load: () => import('./fonts/ibm-plex-arabic.css'),
  },
  system: { stack: 'inherit', weights: [] },
};

export function isDisplayFont(value: unknown): value is DisplayFont {
  return typeof value === 'string' && (DISPLAY_FONTS as readonly string[]).includes(value);
}

const loading = new Map<DisplayFont, Promise<void>>();

/** Loads a display font's weights once; a failed load may be tried again later. */
export function loadDisplayFont(font: DisplayFont): Promise<void> {
  const load = DISPLAY_FONT_TABLE[font].load;
  if (!load) return Promise.resolve();
  let pending = loading.get(font);
  if (!pending) {
    pending = load().then(
      () => undefined,
      (error: unknown) => {
        loading.delete(font);
        throw error;
      },
    );
    loading.set(font, pending);
  }
  return pending;
}
