/** The brand images to use on each kind of surface. */

export type BrandSurface = 'light' | 'dark' | 'transparent';

export interface BrandImages {
  mark: string;
  lockup: string;
  vertical: string;
}

export const BRAND_IMAGES: Readonly<Record<BrandSurface, BrandImages>> = {
  light: {
    mark: '/brand/mark-black.webp',
    lockup: '/brand/logo-mono-black.webp',
    vertical: '/brand/logo-mono-black.webp',
  },
  dark: {
    mark: '/brand/logo-mono-white.webp',
    lockup: '/brand/logo-mono-white.webp',
    vertical: '/brand/logo-mono-white.webp',
  },
  transparent: {
    mark: '/brand/mark-black.webp',
    lockup: '/brand/logo-primary.webp',
    vertical: '/brand/logo-vertical.webp',
  },
};

export function brandImages(surface: BrandSurface): BrandImages {
  return BRAND_IMAGES[surface];
}
