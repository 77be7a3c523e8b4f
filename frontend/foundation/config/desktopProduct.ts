/** The desktop products this client can be built as; this program has one. */

export interface DesktopProductDescriptor {
  id: 'dental';
  displayName: string;
  templateModuleKey: 'features.modules.dentalClinical';
  downloadChannel: string;
  publicInstallerFileName: string;
  updateChannel: string;
}

export const DENTAL_DESKTOP_PRODUCT: DesktopProductDescriptor = Object.freeze({
  id: 'dental',
  displayName: 'N6 Dental',
  templateModuleKey: 'features.modules.dentalClinical',
  downloadChannel: 'dental',
  publicInstallerFileName: 'N6-Dental-Setup.exe',
  updateChannel: 'dental-desktop',
});

const DESKTOP_PRODUCTS: Readonly<Record<string, DesktopProductDescriptor>> = { dental: DENTAL_DESKTOP_PRODUCT };

/** The download server's base endpoint for public installers. */
export const DOWNLOAD_SERVER_BASE_URL = 'https://download.n6dental.app';

/** Looks a product up by name; an unknown name falls back to the dental product. */
export function desktopProductDescriptor(name: string | undefined): DesktopProductDescriptor {
  return (name !== undefined && Object.hasOwn(DESKTOP_PRODUCTS, name) ? DESKTOP_PRODUCTS[name] : undefined) ?? DENTAL_DESKTOP_PRODUCT;
}

export function publicInstallerUrl(
  product: DesktopProductDescriptor,
  downloadBaseUrl: string = DOWNLOAD_SERVER_BASE_URL,
): string {
  return `${downloadBaseUrl}/${product.downloadChannel}/${product.publicInstallerFileName}`;
}
