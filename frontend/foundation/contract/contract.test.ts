import { describe, expect, it } from 'vitest';
import kindsFile from '../../../contract/operationKinds.json';
import typesFile from '../../../contract/replicaEntityTypes.json';
import codesFile from '../../../contract/errorCodes.json';
import { readOperationKinds, OPERATION_KINDS } from './operationKindContract';
import { readReplicaEntityTypes } from './replicaEntityTypeContract';
import { errorCode, readErrorCodes } from './errorCodeContract';

type Row = Record<string, unknown>;

/** The kinds file with the row of `kind` changed by `change`. */
function kindsWith(kind: string, change: (row: Row) => Row): unknown {
  return { kinds: kindsFile.kinds.map((row) => (row.kind === kind ? change({ ...row }) : row)) };
}

describe('the contract files', () => {
  it('read as they are: kinds, replica types and error codes', () => {
    expect(() => readOperationKinds(kindsFile)).not.toThrow();
    expect(() => readReplicaEntityTypes(typesFile)).not.toThrow();
    expect(() => readErrorCodes(codesFile)).not.toThrow();
  });

  it('derive the create kinds from the effect and read entity id paths with list indexes', () => {
    const byKind = new Map(OPERATION_KINDS.map((entry) => [entry.kind, entry]));
    expect(byKind.get('dental.tooth_note.upsert')?.creates).toBe(true);
    expect(byKind.get('dental.visit.start')?.creates).toBe(true);
    expect(byKind.get('dental.visit.void')).toMatchObject({ creates: false, status: 'voided' });
    expect(byKind.get('dental.inventory.supply')?.entityIdPath).toEqual(['body', 'lines', 0, 'itemId']);
    expect(byKind.get('dental.catalog_treatment.archive')).toMatchObject({ entityIdPath: null, naturalKey: 'entryKey' });
  });

  it.each([
    ['a kind named twice', { kinds: [...kindsFile.kinds, kindsFile.kinds[0]] }, /named twice/],
    ['a wait for an unknown kind', kindsWith('dental.visit.start', (row) => ({ ...row, waitsFor: ['dental.visit.begin'] })), /unknown kind dental\.visit\.begin/],
    ['an entity found by nothing', kindsWith('dental.patient.delete', (row) => ({ ...row, entityIdPath: null })), /no entity id path and no natural key/],
    ['a status without the setStatus effect', kindsWith('dental.patient.update', (row) => ({ ...row, status: 'voided' })), /status goes with the setStatus/],
    ['a setStatus effect without a status', kindsWith('dental.visit.void', (row) => ({ ...row, status: undefined })), /status goes with the setStatus/],
    ['an ill-formed entity id path', kindsWith('dental.inventory.supply', (row) => ({ ...row, entityIdPath: 'body..lines' })), /entityIdPath/],
    ['an unknown permission', kindsWith('dental.patient.create', (row) => ({ ...row, permissions: ['party:own'] })), /permissions/],
    ['an unknown effect', kindsWith('dental.patient.create', (row) => ({ ...row, effect: 'insert' })), /effect/],
    ['a column no program reads', kindsWith('dental.patient.create', (row) => ({ ...row, entityIdField: 'body.id' })), /entityIdField/],
  ])('refuse %s in the kinds file', (_name, file, message) => {
    expect(() => readOperationKinds(file)).toThrow(message);
  });

  it.each([
    ['a type named twice', { types: [...typesFile.types, typesFile.types[0]] }, /named twice/],
    ['a file type before a replica type', { types: [{ entityType: 'patient_file', file: true }, ...typesFile.types.filter((type) => type.entityType !== 'patient_file')] }, /file types come last/],
    ['no patient type', { types: typesFile.types.filter((type) => type.entityType !== 'patient') }, /exactly one type is the patient/],
  ])('refuse %s in the replica types file', (_name, file, message) => {
    expect(() => readReplicaEntityTypes(file)).toThrow(message);
  });

  it('refuse an error code that is neither an HTTP answer nor a push outcome, and a code outside the file', () => {
    expect(() => readErrorCodes({ codes: [{ code: 'SOMETHING', meaning: 'x' }] })).toThrow(/HTTP answer, a push outcome/);
    expect(errorCode('DEPENDENCY_PENDING')).toBe('DEPENDENCY_PENDING');
    expect(() => errorCode('DEPENDENCY_WAITING')).toThrow(/not in contract/);
  });
});
