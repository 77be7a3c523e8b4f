/** What every scoped operation of the local database handle works with. */
import type { LocalDatabase } from './localDatabase';
import type { KeyValueStorage } from './localStorageKeys';
import type { PayloadCipher } from './payloadCipher';
import type { LocalScopeKey } from './scopeKey';

export interface LocalScopeContext {
  db: LocalDatabase;
  scopeKey: LocalScopeKey;
  cipher: PayloadCipher;
  storage: KeyValueStorage | null;
  now: () => Date;
}
