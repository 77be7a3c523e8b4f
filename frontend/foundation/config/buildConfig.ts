/**
 * Settings fixed when the client is built, validated once at start-up and
 * then frozen.
 */
import { z } from 'zod';
import { parseCapabilityPublicKeys, type CapabilityPublicKeyMap } from './capabilityPublicKeys';
import type { RuntimeName } from '../desktop/runtimeDescriptor';

/** Raw build settings as the bundler provides them (Vite `VITE_*` variables). */
export interface RawBuildSettings {
  VITE_N6_API_BASE_URL?: string;
  VITE_N6_DESKTOP_PRODUCT?: string;
  VITE_N6_RUNTIME?: string;
  VITE_N6_OFFLINE_CAPABILITY_PUBLIC_KEYS?: string;
}

export interface BuildConfig {
  apiBaseUrl: string;
  desktopProduct: string;
  runtime: RuntimeName;
  offlineCapabilityPublicKeys: CapabilityPublicKeyMap;
}

/**
 * The clinic service's API base. The host sends every request to its own
 * configured service, so on the desktop this value only shapes the addresses.
 */
export const DEFAULT_API_BASE_URL = 'https://api.n6dental.app/api';

/** The production key that verifies offline capabilities issued by the clinic service. */
export const DEFAULT_OFFLINE_CAPABILITY_PUBLIC_KEYS = JSON.stringify({
  'prod-offline-capability-2026-05-1': '1RWRh2WnNn1SwhQFx8DCPOZzu0ZGdoHAToeaVJ-TVQ4',
});

export const BUILD_CONFIG_ERROR_PREFIX = 'Invalid frontend environment configuration:';

function isAbsoluteUrl(value: string): boolean {
  try {
    new URL(value);
    return true;
  } catch {
    return false;
  }
}

const RawBuildSettingsSchema = z.object({
  VITE_N6_API_BASE_URL: z
    .string({ error: 'is required' })
    .trim()
    .min(1, { error: 'is required', abort: true })
    .refine((value) => value.startsWith('/') || isAbsoluteUrl(value), {
      error: 'must be an absolute URL or a same-origin path',
    }),
  VITE_N6_DESKTOP_PRODUCT: z.string().default('dental'),
  VITE_N6_RUNTIME: z.enum(['desktop', 'web'], { error: 'must be "desktop" or "web"' }).default('desktop'),
  VITE_N6_OFFLINE_CAPABILITY_PUBLIC_KEYS: z.string().optional(),
});

/** Validates raw settings; throws one error listing every problem, one per line. */
export function validateBuildConfig(raw: RawBuildSettings): BuildConfig {
  const result = RawBuildSettingsSchema.safeParse(raw);
  if (!result.success) {
    const lines = result.error.issues.map((issue) => {
      const setting = issue.path.length > 0 ? issue.path.map(String).join('.') : 'environment';
      return `${setting}: ${issue.message}`;
    });
    throw new Error([BUILD_CONFIG_ERROR_PREFIX, ...lines].join('\n'));
  }
  const settings = result.data;
  return Object.freeze({
    apiBaseUrl: settings.VITE_N6_API_BASE_URL,
    desktopProduct: settings.VITE_N6_DESKTOP_PRODUCT,
    runtime: settings.VITE_N6_RUNTIME,
    offlineCapabilityPublicKeys: Object.freeze(
      parseCapabilityPublicKeys(settings.VITE_N6_OFFLINE_CAPABILITY_PUBLIC_KEYS),
    ),
  });
}

function bundledSettings(): RawBuildSettings {
  const env = import.meta.env as Record<string, string | undefined>;
  return {
    VITE_N6_API_BASE_URL: env.VITE_N6_API_BASE_URL ?? DEFAULT_API_BASE_URL,
    VITE_N6_DESKTOP_PRODUCT: env.VITE_N6_DESKTOP_PRODUCT,
    VITE_N6_RUNTIME: env.VITE_N6_RUNTIME,
    VITE_N6_OFFLINE_CAPABILITY_PUBLIC_KEYS:
      env.VITE_N6_OFFLINE_CAPABILITY_PUBLIC_KEYS ?? DEFAULT_OFFLINE_CAPABILITY_PUBLIC_KEYS,
  };
}

let frozenConfig: BuildConfig | undefined;

/** The build configuration of this bundle, validated on first use and kept. */
export function buildConfig(): BuildConfig {
  frozenConfig ??= validateBuildConfig(bundledSettings());
  return frozenConfig;
}
