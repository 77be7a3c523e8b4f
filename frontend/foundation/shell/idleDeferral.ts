/**
 * Idle deferral: work that can wait runs once the document has finished
 * loading, at the web view's next idle moment, and no later than 4000 ms
 * after that. Everything deferred shares the same moment.
 */
import { useEffect, useState } from 'react';

export const IDLE_DEADLINE_MS = 4000;

type IdleWindow = Window & {
  requestIdleCallback?: (callback: () => void, options?: { timeout: number }) => number;
};

let idleMoment: Promise<void> | undefined;

function afterLoad(win: Window): Promise<void> {
  if (win.document.readyState === 'complete') return Promise.resolve();
  return new Promise((resolve) => win.addEventListener('load', () => resolve(), { once: true }));
}

function nextIdle(win: IdleWindow): Promise<void> {
  return new Promise((resolve) => {
    const deadline = setTimeout(resolve, IDLE_DEADLINE_MS);
    const done = () => {
      clearTimeout(deadline);
      resolve();
    };
    if (typeof win.requestIdleCallback === 'function') win.requestIdleCallback(done, { timeout: IDLE_DEADLINE_MS });
    // Without idle callbacks, the first moment after the next frame has been painted.
    else if (typeof win.requestAnimationFrame === 'function') win.requestAnimationFrame(() => setTimeout(done, 0));
    else setTimeout(done, 0);
  });
}

/** Resolves at the window's first idle moment after load (the same promise for every caller). */
export function whenFirstIdle(win: Window = window): Promise<void> {
  idleMoment ??= afterLoad(win).then(() => nextIdle(win));
  return idleMoment;
}

/** Runs `task` at the first idle moment unless the caller went away before. */
export function deferUntilIdle(task: () => void): () => void {
  let cancelled = false;
  void whenFirstIdle().then(() => {
    if (!cancelled) task();
  });
  return () => {
    cancelled = true;
  };
}

/** False until the first idle moment has passed. */
export function useFirstIdle(): boolean {
  const [idle, setIdle] = useState(false);
  useEffect(() => deferUntilIdle(() => setIdle(true)), []);
  return idle;
}

/** Test support: forget the idle moment. */
export function resetIdleDeferralForTests(): void {
  idleMoment = undefined;
}
