// @vitest-environment jsdom
import { cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { APP_ACTIVE_CLASS, useMarkAppActive } from './appActiveMarker';

function View() {
  useMarkAppActive();
  return null;
}

afterEach(() => cleanup());

const isActive = () => document.documentElement.classList.contains(APP_ACTIVE_CLASS);

describe('useMarkAppActive', () => {
  it('marks the document while any view is mounted', () => {
    expect(isActive()).toBe(false);
    const first = render(<View />);
    const second = render(<View />);
    expect(isActive()).toBe(true);
    first.unmount();
    expect(isActive()).toBe(true);
    second.unmount();
    expect(isActive()).toBe(false);
  });
});
