import { describe, expect, it } from 'vitest';
import { deviceLabelOf } from './deviceLabel';

describe('deviceLabelOf', () => {
  it.each([
    ['', 'Device', 'unknown'],
    ['Reception PC (Windows)', 'Reception PC (Windows)', 'desktop'],
    ['حاسوب الاستقبال', 'حاسوب الاستقبال', 'desktop'],
    ['جهاز لوحي', 'جهاز لوحي', 'tablet'],
    ['Front desk', 'Front desk', 'unknown'],
    [
      'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.0 Safari/605.1.15',
      'Linux · Safari',
      'desktop',
    ],
    [
      'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36 Edg/120.0',
      'Windows · Edge',
      'desktop',
    ],
    ['Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 Chrome/120.0 Mobile Safari/537.36', 'Android · Chrome', 'mobile'],
    ['Mozilla/5.0 (Linux; Android 14; SM-X910) AppleWebKit/537.36 Chrome/120.0 Safari/537.36', 'Android · Chrome', 'tablet'],
    ['Mozilla/5.0 (iPad; CPU OS 17_0 like Mac OS X) AppleWebKit/605.1.15 Version/17.0 Safari/604.1', 'macOS · Safari', 'tablet'],
    ['Mozilla/5.0 (X11; Ubuntu; rv:120.0) Gecko/20100101 Firefox/120.0', 'Firefox', 'desktop'],
    ['Mozilla/5.0 (compatible; something)', 'Device', 'desktop'],
  ])('%j → %s (%s)', (userAgent, label, kind) => {
    expect(deviceLabelOf(userAgent)).toEqual({ label, kind });
  });

  it('treats a long text as a user agent even without the usual prefix', () => {
    expect(deviceLabelOf(`X${'y'.repeat(70)} Windows NT`).label).toBe('Windows');
  });
});
