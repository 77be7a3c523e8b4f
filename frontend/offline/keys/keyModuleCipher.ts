/** The key module as the local database's payload cipher. */
import type { PayloadCipher } from '../payloadCipher';
import { clearActiveCryptoKey, hasActiveCryptoKey } from './activeKey';
import { decryptOperationPayload, decryptRowPayload, encryptIfPossible, encryptOperationPayload } from './storageHelpers';

export const keyModuleCipher: PayloadCipher = {
  encryptIfPossible,
  decryptIfEncrypted: decryptRowPayload,
  clearActiveKey: clearActiveCryptoKey,
  hasActiveKey: hasActiveCryptoKey,
  encryptOperationPayload,
  decryptOperationPayload,
};
