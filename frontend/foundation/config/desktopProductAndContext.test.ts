// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { desktopProductDescriptor, publicInstallerUrl } from './desktopProduct';
import { desktopTemplateSupport } from './desktopTemplateSupport';
import { establishEntryProductContext, readEntryProductContext } from './entryProductContext';

describe('desktop product', () => {
  it.each(['dental', 'unknown', undefined])('resolves %s to the dental product', (name) => {
    expect(desktopProductDescriptor(name)).toMatchObject({ id: 'dental', updateChannel: 'dental-desktop' });
  });

  it('builds the public installer address from channel and file name', () => {
    expect(publicInstallerUrl(desktopProductDescriptor('dental'), 'https://dl.example.test')).toBe(
      'https://dl.example.test/dental/N6-Dental-Setup.exe',
    );
  });
});

describe('desktopTemplateSupport', () => {
  const dental = { 'features.modules.dentalClinical': true };
  it.each([
    [false, 't1', {}, true, 'supported'],
    [true, null, {}, true, 'supported'],
    [true, 't1', dental, false, 'supported'],
    [true, 't1', { 'features.modules.dentalClinical': 'true' }, true, 'unsupported'],
    [true, 't1', {}, true, 'unsupported'],
    [true, 't1', {}, false, 'pending'],
  ] as const)('desktop=%s tenant=%s config=%j ready=%s → %s', (desktop, tenant, config, ready, expected) => {
    expect(desktopTemplateSupport(desktop, tenant, config, ready)).toBe(expected);
  });
});

describe('entry product context', () => {
  afterEach(() => window.sessionStorage.clear());

  it('is not dental on the application origin and records nothing', () => {
    expect(establishEntryProductContext('localhost')).toBe(false);
    expect(readEntryProductContext()).toBeUndefined();
  });

  it('records the dental context for a dental host name, trimmed and case-insensitive', () => {
    expect(establishEntryProductContext('  Dental.Localhost ')).toBe(true);
    expect(readEntryProductContext()).toBe('dental');
  });
});
