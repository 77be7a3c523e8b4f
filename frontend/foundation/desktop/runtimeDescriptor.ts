/** Which facilities of the runtime the rest of the client uses. */

export type RuntimeName = 'desktop' | 'web';

export interface RuntimeDescriptor {
  runtime: RuntimeName;
  serviceWorker: boolean;
  remoteBuildProbe: boolean;
  nativeApiTransport: boolean;
  nativeRealtime: boolean;
  desktopTenantBootstrap: boolean;
  desktopLegacyBootstrap: false;
}

/** This program always runs inside the desktop host. */
export const RUNTIME_NAME: RuntimeName = 'desktop';

const RUNTIME_DESCRIPTORS: Record<RuntimeName, Omit<RuntimeDescriptor, 'runtime'>> = {
  desktop: {
    serviceWorker: false,
    remoteBuildProbe: false,
    nativeApiTransport: true,
    nativeRealtime: true,
    desktopTenantBootstrap: true,
    desktopLegacyBootstrap: false,
  },
  web: {
    serviceWorker: true,
    remoteBuildProbe: true,
    nativeApiTransport: false,
    nativeRealtime: false,
    desktopTenantBootstrap: false,
    desktopLegacyBootstrap: false,
  },
};

export function runtimeDescriptorFor(runtime: RuntimeName): RuntimeDescriptor {
  return { runtime, ...RUNTIME_DESCRIPTORS[runtime] };
}
