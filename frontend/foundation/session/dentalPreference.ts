/** Whether this client prefers dental tenants when it chooses one at sign-in. */
import { DENTAL_TEMPLATE_MODULE_KEY } from '../config/desktopTemplateSupport';
import { buildConfig } from '../config/buildConfig';
import { desktopProductDescriptor } from '../config/desktopProduct';
import { isDentalEntryHost, readEntryProductContext } from '../config/entryProductContext';
import { isDesktopRuntime } from '../desktop/desktopSession';
import { readWorkspaceSnapshot } from './workspaceSnapshot';

/**
 * True when entered as the dental product (entry host or the session-storage
 * marker), or when the desktop product's template key is the dental one.
 */
export function runsAsDentalProduct(): boolean {
  if (typeof window !== 'undefined' && isDentalEntryHost(window.location.hostname)) return true;
  if (readEntryProductContext() === 'dental') return true;
  return isDesktopRuntime() && desktopProductDescriptor(buildConfig().desktopProduct).templateModuleKey === DENTAL_TEMPLATE_MODULE_KEY;
}

/** The tenant's stored snapshot marks it as a dental clinic. */
export function isDentalBySnapshot(tenantId: string): boolean {
  return readWorkspaceSnapshot(tenantId)?.configuration[DENTAL_TEMPLATE_MODULE_KEY] === true;
}
