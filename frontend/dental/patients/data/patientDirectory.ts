/**
 * The replica's patients, opened once and kept in memory for searching: a
 * keystroke filters decrypted rows instead of opening ten thousand sealed
 * ones. A write to the patients table (in this window or another, reported by
 * the database's mutation event) marks the directory stale; the next search
 * reads the rows again and opens only those whose seal changed.
 */
import Dexie from 'dexie';
import { isEncryptedPayload } from '../../../offline/keys/payloadEnvelope';
import { decryptRowPayload } from '../../../offline/keys/storageHelpers';
import type { LocalDatabase } from '../../../offline/localDatabase';
import { isLiveReplicaPayload, replicaTable } from '../../../offline/pending/replicaRows';
import type { LocalScopeKey } from '../../../offline/scopeKey';
import { PATIENT_LIST_LIMIT, summaryFromRow, type DentalPatientList, type DentalPatientSummary } from './patientRecords';
import { compareCodePoints, matchesSearch, searchForm, searchKey } from './patientSearch';

const PATIENT_TABLE = 'dentalPatients';

interface Entry {
  seal: string;
  summary: DentalPatientSummary | null;
  /** The search key of the name and phone (patientSearch.ts). */
  key: string;
}

interface Directory {
  loadedGeneration: number;
  entries: Map<string, Entry>;
  /** Live summaries in search order: by search key, then by party id. */
  sorted: Entry[];
  loading: Promise<void> | null;
}

const generations = new Map<string, number>();
const directories = new WeakMap<LocalDatabase, Map<LocalScopeKey, Directory>>();
let listening = false;

function generationOf(db: LocalDatabase): number {
  return generations.get(db.name) ?? 0;
}

function listenForWrites(): void {
  if (listening) return;
  listening = true;
  Dexie.on('storagemutated', (parts) => {
    for (const part of Object.keys(parts)) {
      const match = /^idb:\/\/(.+)\/([^/]+)\//.exec(part);
      if (match && match[2] === PATIENT_TABLE) {
        const name = match[1] as string;
        generations.set(name, (generations.get(name) ?? 0) + 1);
      }
    }
  });
}

function sealOf(payload: unknown): string {
  return isEncryptedPayload(payload) ? payload.iv + payload.ciphertext.slice(0, 24) : JSON.stringify(payload);
}

async function load(db: LocalDatabase, scopeKey: LocalScopeKey, directory: Directory): Promise<void> {
  const generation = generationOf(db);
  const rows = await replicaTable(db, PATIENT_TABLE).where('scopeKey').equals(scopeKey).toArray();
  const next = new Map<string, Entry>();
  await Promise.all(
    rows.map(async (row) => {
      const seal = sealOf(row.payload);
      const known = directory.entries.get(row.key);
      if (known && known.seal === seal) {
        next.set(row.key, known);
        return;
      }
      const payload = await decryptRowPayload(scopeKey, row.payload).catch(() => null);
      const summary = isLiveReplicaPayload(payload) ? summaryFromRow(payload) : null;
      next.set(row.key, { seal, summary, key: summary ? searchKey(summary.name, summary.phone) : '' });
    }),
  );
  directory.entries = next;
  directory.sorted = [...next.values()]
    .filter((entry) => entry.summary !== null)
    .sort((a, b) => compareCodePoints(a.key, b.key) || compareCodePoints(a.summary?.partyId ?? '', b.summary?.partyId ?? ''));
  directory.loadedGeneration = generation;
}

async function freshDirectory(db: LocalDatabase, scopeKey: LocalScopeKey): Promise<Directory> {
  listenForWrites();
  let byScope = directories.get(db);
  if (!byScope) directories.set(db, (byScope = new Map()));
  let directory = byScope.get(scopeKey);
  if (!directory) byScope.set(scopeKey, (directory = { loadedGeneration: -1, entries: new Map(), sorted: [], loading: null }));
  while (directory.loadedGeneration !== generationOf(db)) {
    directory.loading ??= load(db, scopeKey, directory).finally(() => {
      if (directory) directory.loading = null;
    });
    await directory.loading;
  }
  return directory;
}

/** Whether a patient matches a search: the search form of its name or phone contains that of the text. */
function matcher(q: string): (entry: Entry) => boolean {
  const form = searchForm(q);
  return (entry) => entry.summary !== null && matchesSearch(entry.key, entry.summary.name, entry.summary.phone, form);
}

/** The replica's answer to a patient search: the first 50 matches in search order, and how many there are. */
export async function searchLocalPatients(db: LocalDatabase, scopeKey: LocalScopeKey, q: string): Promise<DentalPatientList> {
  const directory = await freshDirectory(db, scopeKey);
  const query = q.trim();
  const matches = query === '' ? directory.sorted : directory.sorted.filter(matcher(query));
  return {
    patients: matches.slice(0, PATIENT_LIST_LIMIT).map((entry) => entry.summary as DentalPatientSummary),
    total: matches.length,
    offset: 0,
    limit: PATIENT_LIST_LIMIT,
  };
}
