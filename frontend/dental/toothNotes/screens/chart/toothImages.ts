/** Preloads the 32 tooth images once, the first time a chart mounts (one preload link per image). */
import { FDI_PERMANENT_TOOTH_IDS, toothImageUrl } from './teeth';

let preloaded = false;

export function preloadToothImages(): void {
  if (preloaded || typeof document === 'undefined') return;
  preloaded = true;
  for (const id of FDI_PERMANENT_TOOTH_IDS) {
    const link = document.createElement('link');
    link.rel = 'preload';
    link.as = 'image';
    link.type = 'image/webp';
    link.href = toothImageUrl(id);
    document.head.appendChild(link);
  }
}
