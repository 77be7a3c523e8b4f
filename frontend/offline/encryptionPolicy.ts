/** What the local database encrypts and what it keeps readable, as the local state view lists it. */

export interface LocalEncryptionPolicy {
  encrypted: readonly string[];
  notEncrypted: readonly string[];
}

export const LOCAL_ENCRYPTION_POLICY: LocalEncryptionPolicy = {
  encrypted: [
    'referenceRows.payload — product, party, and configuration reference data',
    'cachedDocuments.payload — cached commercial and dental query bodies',
    'pendingOperations.payload — commercial and dental operations awaiting sync',
    'dental*.payload — the local dental clinical, directory, inventory, expense, laboratory, and catalog replica',
  ],
  notEncrypted: [
    'scopeMeta — scope keys, sync cursor, device id (needed before unlock)',
    'offlineAuthCredentials.verifierHash / passwordVerifierHash — already one-way Argon2id hashes',
    'offlineAuthCredentials.wrappedDek* — wrapped DEK blobs (useless without PIN or password)',
    'pendingOperations metadata — ids, timestamps, retry counts (needed for queue integrity)',
    'migrationRecovery metadata — migration version and timestamps; preserved dental operation payloads are encrypted after unlock',
  ],
};
