/** Whether the selected tenant's template can open in this desktop program. */

export type DesktopTemplateSupport = 'supported' | 'unsupported' | 'pending';

export const DENTAL_TEMPLATE_MODULE_KEY = 'features.modules.dentalClinical';

export function desktopTemplateSupport(
  isDesktopRuntime: boolean,
  selectedTenantId: string | null | undefined,
  configuration: Readonly<Record<string, unknown>> | null | undefined,
  configurationReady: boolean,
): DesktopTemplateSupport {
  if (!isDesktopRuntime || !selectedTenantId) return 'supported';
  if (configuration?.[DENTAL_TEMPLATE_MODULE_KEY] === true) return 'supported';
  return configurationReady ? 'unsupported' : 'pending';
}
