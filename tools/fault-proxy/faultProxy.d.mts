export type FaultKind = 'pass' | 'reset-before' | 'drop-after-commit' | 'delay' | '5xx-before' | '5xx-after';
export declare const FAULT_KINDS: readonly FaultKind[];
export declare function seededRandom(seed: number): () => number;
export interface FaultProxy {
  origin: string;
  counts: Record<FaultKind, number>;
  setFaults(enabled: boolean): void;
  close(): Promise<void>;
}
export declare function startFaultProxy(options: {
  target: string;
  seed: number;
  weights?: Partial<Record<FaultKind, number>>;
  faultRoutes?: (path: string) => boolean;
}): Promise<FaultProxy>;
