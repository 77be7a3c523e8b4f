/**
 * The tenant and branch that requests carry when the caller names none.
 * The session provider replaces it whenever the selection changes.
 */

export interface RequestContext {
  tenantId: string | null;
  branchId: string | null;
}

let defaultContext: RequestContext = { tenantId: null, branchId: null };

export function setDefaultRequestContext(tenantId: string | null, branchId: string | null): void {
  defaultContext = { tenantId: tenantId || null, branchId: branchId || null };
}

export function defaultRequestContext(): RequestContext {
  return defaultContext;
}
