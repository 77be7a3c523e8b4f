/**
 * The window's location as the shell sees it (path and query), moved with
 * the history interface: `navigate` pushes an entry, the back and forward
 * buttons are followed.
 */
import { useSyncExternalStore } from 'react';

export interface AppLocation {
  path: string;
  /** The query with its leading "?", or "". */
  query: string;
}

const listeners = new Set<() => void>();
let current: AppLocation | undefined;

function readLocation(): AppLocation {
  return { path: window.location.pathname, query: window.location.search };
}

function publish(): void {
  for (const listener of [...listeners]) listener();
}

let listening = false;

function listenToHistory(): void {
  if (listening) return;
  listening = true;
  window.addEventListener('popstate', publish);
}

/** The window's location now; the same object while path and query stay the same. */
export function currentLocation(): AppLocation {
  const now = readLocation();
  if (!current || current.path !== now.path || current.query !== now.query) current = now;
  return current;
}

export function subscribeLocation(listener: () => void): () => void {
  listenToHistory();
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** Resolves the address against the document and pushes it, unless path and query stay the same. */
export function navigate(address: string): void {
  const target = new URL(address, window.location.href);
  const here = currentLocation();
  if (target.pathname === here.path && target.search === here.query) return;
  window.history.pushState(null, '', target.href);
  publish();
}

/** Replaces the address by its path alone (query and fragment dropped) without a new history entry. */
export function replaceAddressWithPath(): void {
  window.history.replaceState(window.history.state, '', window.location.pathname);
  publish();
}

export function useAppLocation(): AppLocation {
  return useSyncExternalStore(subscribeLocation, currentLocation);
}
