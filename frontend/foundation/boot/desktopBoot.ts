/**
 * The boot page's script: hydrate the desktop session, then load and start
 * the application. Either failing leaves the boot surface on screen with the
 * failure line; nothing retries by itself.
 */
import { hydrateDesktopSession } from '../desktop/desktopSession';

export const BOOT_STATUS_ELEMENT_ID = 'n6-desktop-boot-status';
export const BOOT_FAILURE_TEXT = 'تعذّر فتح التطبيق. أعد المحاولة.';

export interface ApplicationModule {
  startApplication(): Promise<unknown>;
}

export type ApplicationLoader = () => Promise<ApplicationModule>;

const loadApplicationModule: ApplicationLoader = () => import('../app/applicationModule');

export function showBootFailure(doc: Document = document): void {
  const status = doc.getElementById(BOOT_STATUS_ELEMENT_ID);
  if (status) status.textContent = BOOT_FAILURE_TEXT;
}

export async function runDesktopBoot(loadApplication: ApplicationLoader = loadApplicationModule): Promise<boolean> {
  try {
    await hydrateDesktopSession();
    const application = await loadApplication();
    await application.startApplication();
    return true;
  } catch (error) {
    console.error('desktop boot failed', error);
    showBootFailure();
    return false;
  }
}
