/**
 * Parts of the boot gate and the signed-in runtime that other subsystems
 * supply: the offline engine (install lookup, cold unlock, local runtime,
 * recovery and bootstrap gates, stale banner, install dialog, sync status,
 * what it forgets once nobody is signed in),
 * the program's self-update banner and the notification inbox. Each is
 * registered once before the first render; a part nobody registered is
 * simply absent (a gate without an implementation lets its content through).
 */
import type { ComponentType, ReactNode } from 'react';
import type { OfflineUnlockOpener } from '../session/sessionController';

export interface SyncIndicators {
  /** The sync state needs attention, or failed while operations are pending. */
  failed: boolean;
  syncing: boolean;
  /** The sync engine's pending count, else the local state's. */
  pendingCount: number;
}

export interface ShellParts {
  /** Whether this device holds an offline install; ambiguous installs count. */
  hasOfflineInstall?: () => Promise<boolean>;
  ColdUnlockScreen?: ComponentType;
  openOfflineUnlockedWorkspace?: OfflineUnlockOpener;
  /** Called whenever no tenant and user are signed in any more: the offline engine forgets its data key. */
  onSignedOut?: () => void;
  OfflineRuntime?: ComponentType<{ children: ReactNode }>;
  OfflineRecoveryGate?: ComponentType<{ children: ReactNode }>;
  OfflineStaleBanner?: ComponentType;
  DesktopUpdateBanner?: ComponentType;
  DesktopBootstrapGate?: ComponentType<{ children: ReactNode }>;
  OfflineInstallDialog?: ComponentType;
  SyncStatus?: ComponentType;
  NotificationTrigger?: ComponentType;
  useSyncIndicators?: () => SyncIndicators;
}

let registered: ShellParts = {};

export function registerShellParts(parts: ShellParts): void {
  registered = { ...registered, ...parts };
}

export function shellParts(): Readonly<ShellParts> {
  return registered;
}

export const NO_SYNC_ACTIVITY: SyncIndicators = Object.freeze({ failed: false, syncing: false, pendingCount: 0 });

/** The sync engine's indicators; none until a sync engine is registered. */
export function useSyncIndicators(): SyncIndicators {
  const hook = registered.useSyncIndicators;
  return hook ? hook() : NO_SYNC_ACTIVITY;
}

/** A gate that lets its content through when no implementation is registered. */
export function PassThroughGate({ gate: Gate, children }: { gate: ComponentType<{ children: ReactNode }> | undefined; children: ReactNode }) {
  return Gate ? <Gate>{children}</Gate> : <>{children}</>;
}
