/** The key module as the local database's payload cipher. */
import type { PayloadCipher } from '../payloadCipher';
import { clearActiveCryptoKey } from './activeKey';
import { decryptRowPayload, encryptIfPossible } from './storageHelpers';

export const keyModuleCipher: PayloadCipher = {
  encryptIfPossible,
  decryptIfEncrypted: decryptRowPayload,
  clearActiveKey: clearActiveCryptoKey,
};
