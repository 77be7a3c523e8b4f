/**
 * Key setup at the start of an offline install (or of an update or recovery with a PIN when no
 * unlock wrap exists or the key is not active): the scope's data key from its sealed form, or a new
 * one under the same rules as online activation (never while work sealed under an earlier key
 * waits; a replaced key takes what it sealed with it), made active, then wrapped for the PIN.
 */
import type { LocalDatabase } from '../localDatabase';
import { ensureScopeMeta } from '../scopeMeta';
import type { LocalScopeKey } from '../scopeKey';
import { activateRawDek } from './activeKey';
import { createRandomDek } from './dataKey';
import { INVALID_ENVELOPE_MESSAGE, refuseWhileWorkWaits, replaceKey } from './onlineActivation';
import { createUnlockWrap } from './unlockWrap';
import { parseLocalKeyEnvelope, parseSealedDek, unsealDekRawFromWrapKey } from './wrapKeySeal';

export interface InstallKeySetupRequest {
  db: LocalDatabase;
  scopeKey: LocalScopeKey;
  pin: string;
  fetchEnvelope: () => Promise<unknown>;
}

export async function setUpInstallKey(request: InstallKeySetupRequest): Promise<'unsealed' | 'reset-created'> {
  const { db, scopeKey } = request;
  const envelope = parseLocalKeyEnvelope(await request.fetchEnvelope());
  if (!envelope) throw new Error(INVALID_ENVELOPE_MESSAGE);
  const meta = await ensureScopeMeta(db, scopeKey);
  const sealed = parseSealedDek(meta.keyEnvelopeV1);
  let raw = sealed ? await unsealDekRawFromWrapKey(sealed, envelope).catch(() => null) : null;
  let outcome: 'unsealed' | 'reset-created' = 'unsealed';
  if (!raw) {
    const credential = await db.offlineAuthCredentials.get(scopeKey);
    const earlierKey = sealed !== null || credential !== undefined || Boolean(meta.offlineUnlockWrappedDek);
    if (earlierKey) await refuseWhileWorkWaits(db, scopeKey);
    raw = (await createRandomDek()).raw;
    await replaceKey(db, scopeKey, raw, envelope, earlierKey, 'reset-created');
    outcome = 'reset-created';
  }
  await activateRawDek(scopeKey, raw);
  const unlock = await createUnlockWrap(raw, request.pin, scopeKey);
  await db.scopeMeta.update(scopeKey, unlock);
  return outcome;
}
