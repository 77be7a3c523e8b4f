import { readFileSync, readdirSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';
import { describe, expect, it } from 'vitest';
import ar from '../../messages/ar.json';
import en from '../../messages/en.json';

const FRONTEND_ROOT = join(__dirname, '..', '..');
const SOURCE_FOLDERS = ['foundation', 'offline', 'dental', 'configuration', 'commercial'];
const ARABIC_LETTER = /[\u0600-\u06FF]/;

function placeholders(text: string): string[] {
  return [...text.matchAll(/\{([A-Za-z0-9_]+)\}/g)].map((match) => match[1] ?? '').sort();
}

function sourceFiles(folder: string): string[] {
  let entries: string[];
  try {
    entries = readdirSync(folder);
  } catch {
    return [];
  }
  return entries.flatMap((entry) => {
    const path = join(folder, entry);
    if (statSync(path).isDirectory()) return sourceFiles(path);
    return /\.tsx?$/.test(entry) && !/\.test\.tsx?$/.test(entry) ? [path] : [];
  });
}

/**
 * Message keys named in code: passed to translate or a translator, held in a
 * field named messageKey, labelKey, titleKey, bodyKey or textKey (or ending
 * so), or listed in a …MESSAGE_KEYS table.
 */
const KEY_USES = [
  /\b(?:translate|t)\(\s*'([^']+)'/g,
  /\b(?:[a-z][A-Za-z]*)?(?:[Mm]essage|[Ll]abel|[Tt]itle|[Bb]ody|[Tt]ext)Key:\s*'([^']+)'/g,
  /\b[A-Z_]*MESSAGE_KEYS?\b[^=]*=\s*\{([^}]*)\}/g,
];

function keysUsedIn(source: string): string[] {
  const keys: string[] = [];
  for (const pattern of KEY_USES) {
    for (const match of source.matchAll(pattern)) {
      const captured = match[1] ?? '';
      if (pattern === KEY_USES[2]) keys.push(...[...captured.matchAll(/:\s*'([^']+)'/g)].map((m) => m[1] ?? ''));
      else keys.push(captured);
    }
  }
  return keys;
}

describe('message catalogues', () => {
  it('hold the same keys', () => {
    expect(Object.keys(ar).sort()).toEqual(Object.keys(en).sort());
  });

  it.each(Object.keys(en))('%s has text in both languages with the same placeholders', (key) => {
    const english = (en as Record<string, string>)[key] ?? '';
    const arabic = (ar as Record<string, string>)[key] ?? '';
    expect(english.trim()).not.toBe('');
    expect(arabic.trim()).not.toBe('');
    expect(placeholders(arabic)).toEqual(placeholders(english));
    const onlyPlaceholders = english.replace(/\{[A-Za-z0-9_]+\}/g, '').replace(/[\s/]/g, '') === '';
    if (!onlyPlaceholders) expect(arabic).toMatch(ARABIC_LETTER);
  });

  it('contain every key the code uses', () => {
    const missing: string[] = [];
    for (const folder of SOURCE_FOLDERS) {
      for (const file of sourceFiles(join(FRONTEND_ROOT, folder))) {
        for (const key of keysUsedIn(readFileSync(file, 'utf8'))) {
          if (!Object.hasOwn(en, key) && !Object.hasOwn(ar, key)) missing.push(`${relative(FRONTEND_ROOT, file)}: ${key}`);
        }
      }
    }
    expect(missing).toEqual([]);
  });

  it('finds the key uses the check relies on', () => {
    const sample = "translate('app.welcome'); t('nav.patients', { n: 1 }); const x = { titleKey: 'state.loading', templateModuleKey: 'features.modules.dentalClinical' };\nexport const ERROR_CODE_MESSAGE_KEYS: Readonly<Record<string, MessageKey>> = {\n  A: 'errors.NETWORK',\n};";
    expect(keysUsedIn(sample).sort()).toEqual(['app.welcome', 'errors.NETWORK', 'nav.patients', 'state.loading']);
  });
});
