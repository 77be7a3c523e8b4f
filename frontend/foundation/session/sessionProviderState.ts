/**
 * The state the session provider shares: the session status, the selected
 * tenant's workspace and its readiness, and any local session opened by
 * offline unlock. A small store that React reads through
 * useSyncExternalStore.
 */
import { setDefaultRequestContext } from '../api/requestContext';
import type { Branch, SessionStatus, SupportSession } from './sessionRecords';

export interface Workspace {
  selectedTenantId: string | null;
  selectedBranchId: string | null;
  branches: readonly Branch[];
  permissions: readonly string[];
  configuration: Readonly<Record<string, unknown>>;
  configurationVersionNumber: number | null;
  previewMode: boolean;
  activeSupportSessions: readonly SupportSession[];
  permissionsReady: boolean;
  configurationReady: boolean;
  /** Branches and context loaded. */
  workspaceAncillaryReady: boolean;
}

/** A session opened on this device by offline unlock, before the service confirmed it. */
export interface LocalSession {
  tenantId: string;
  userId: string;
}

export interface SessionProviderState extends Workspace {
  status: SessionStatus;
  localSession: LocalSession | null;
  /** The tenant whose permissions, and whose configuration, were last ready (kept across resets). */
  permissionsLastReadyTenantId: string | null;
  configurationLastReadyTenantId: string | null;
}

export const EMPTY_CONFIGURATION: Readonly<Record<string, unknown>> = Object.freeze({});

/** The workspace emptied of everything but the selected tenant. */
export function emptyWorkspace(selectedTenantId: string | null): Workspace {
  return {
    selectedTenantId,
    selectedBranchId: null,
    branches: [],
    permissions: [],
    configuration: EMPTY_CONFIGURATION,
    configurationVersionNumber: null,
    previewMode: false,
    activeSupportSessions: [],
    permissionsReady: false,
    configurationReady: false,
    workspaceAncillaryReady: false,
  };
}

export const INITIAL_SESSION_PROVIDER_STATE: SessionProviderState = {
  status: { kind: 'loading' },
  localSession: null,
  permissionsLastReadyTenantId: null,
  configurationLastReadyTenantId: null,
  ...emptyWorkspace(null),
};

export interface SessionProviderStore {
  get(): SessionProviderState;
  update(changes: Partial<SessionProviderState>): void;
  subscribe(listener: () => void): () => void;
}

/** The store; every change of the selected tenant or branch goes into the API client's default request context. */
export function createSessionProviderStore(initial: SessionProviderState = INITIAL_SESSION_PROVIDER_STATE): SessionProviderStore {
  let state = initial;
  const listeners = new Set<() => void>();
  setDefaultRequestContext(state.selectedTenantId, state.selectedBranchId);
  return {
    get: () => state,
    update(changes) {
      const previous = state;
      state = { ...state, ...changes };
      if (state.selectedTenantId !== previous.selectedTenantId || state.selectedBranchId !== previous.selectedBranchId) {
        setDefaultRequestContext(state.selectedTenantId, state.selectedBranchId);
      }
      for (const listener of [...listeners]) listener();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}
