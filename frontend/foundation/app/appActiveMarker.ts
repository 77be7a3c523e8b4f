import { useEffect } from 'react';

/** While the document root carries this class the boot surface is hidden. */
export const APP_ACTIVE_CLASS = 'n6-dental-app-active';

let mountedViews = 0;

/** Marks the document as showing an application view for as long as the caller is mounted. */
export function useMarkAppActive(): void {
  useEffect(() => {
    mountedViews += 1;
    document.documentElement.classList.add(APP_ACTIVE_CLASS);
    return () => {
      mountedViews -= 1;
      if (mountedViews === 0) document.documentElement.classList.remove(APP_ACTIVE_CLASS);
    };
  }, []);
}
