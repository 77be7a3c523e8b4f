/** A short, human label for this device and its kind, read from the web view's user-agent text. */
export type DeviceKind = 'desktop' | 'mobile' | 'tablet' | 'unknown';

export interface DeviceLabel {
  label: string;
  kind: DeviceKind;
}

const FALLBACK_LABEL = 'Device';
const PLAIN_LABEL_MAX = 64;

/** Kinds of a plain label (a name the user or host chose), tested in order. */
const PLAIN_KIND_WORDS: ReadonlyArray<readonly [DeviceKind, readonly string[]]> = [
  ['tablet', ['ipad', 'tablet', 'لوحي']],
  ['mobile', ['iphone', 'android', 'phone', 'mobile', 'هاتف']],
  ['desktop', ['windows', 'macos', 'linux', 'chrome os', 'desktop', 'حاسوب']],
];

const OPERATING_SYSTEMS: ReadonlyArray<readonly [string, (ua: string) => boolean]> = [
  ['Windows', (ua) => ua.includes('Windows NT')],
  ['macOS', (ua) => ua.includes('Mac OS X') || ua.includes('Macintosh')],
  ['Chrome OS', (ua) => ua.includes('CrOS')],
  ['Android', (ua) => ua.includes('Android')],
  ['iPhone', (ua) => ua.includes('iPhone')],
  ['iPad', (ua) => ua.includes('iPad')],
  ['Linux', (ua) => ua.includes('Linux')],
];

const BROWSERS: ReadonlyArray<readonly [string, (ua: string) => boolean]> = [
  ['Edge', (ua) => ua.includes('Edg/')],
  ['Opera', (ua) => ua.includes('OPR/') || ua.includes('Opera')],
  ['Chrome', (ua) => ua.includes('Chrome/') && !ua.includes('Edg/')],
  ['Firefox', (ua) => ua.includes('Firefox/')],
  ['Safari', (ua) => ua.includes('Safari/') && !ua.includes('Chrome/')],
];

function firstMatch(table: ReadonlyArray<readonly [string, (ua: string) => boolean]>, ua: string): string | null {
  return table.find(([, matches]) => matches(ua))?.[0] ?? null;
}

function plainLabelKind(text: string): DeviceKind {
  const lower = text.toLowerCase();
  return PLAIN_KIND_WORDS.find(([, words]) => words.some((word) => lower.includes(word)))?.[0] ?? 'unknown';
}

function userAgentKind(ua: string): DeviceKind {
  const androidTablet = /Android(?!.*Mobile)/.test(ua);
  if (ua.includes('iPad') || ua.includes('Tablet') || androidTablet) return 'tablet';
  if (['Mobile', 'iPhone', 'Android', 'webOS', 'BlackBerry', 'IEMobile'].some((word) => ua.includes(word))) return 'mobile';
  return 'desktop';
}

export function deviceLabelOf(userAgent: string): DeviceLabel {
  const text = userAgent.trim();
  if (text === '') return { label: FALLBACK_LABEL, kind: 'unknown' };
  if (!text.startsWith('Mozilla/') && text.length <= PLAIN_LABEL_MAX && !text.includes('AppleWebKit')) {
    return { label: text, kind: plainLabelKind(text) };
  }
  const parts = [firstMatch(OPERATING_SYSTEMS, text), firstMatch(BROWSERS, text)].filter((part): part is string => part !== null);
  return { label: parts.length > 0 ? parts.join(' · ') : FALLBACK_LABEL, kind: userAgentKind(text) };
}
