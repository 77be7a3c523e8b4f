import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { BRAND_IMAGES } from './brandImages';

const PUBLIC_FOLDER = join(__dirname, '..', '..', 'public');

describe('brand images', () => {
  const paths = [...new Set(Object.values(BRAND_IMAGES).flatMap((images) => Object.values(images)))];
  it.each(paths)('%s ships with the client', (path) => {
    expect(existsSync(join(PUBLIC_FOLDER, path))).toBe(true);
  });
});
