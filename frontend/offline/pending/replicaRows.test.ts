import { describe, expect, it } from 'vitest';
import { REPLICA_ENTITY_TYPES } from '../../foundation/contract/replicaEntityTypeContract';
import { DENTAL_FILE_TABLES, LOCAL_SCHEMA_CURRENT, storesAtVersion } from '../schemaHistory';
import { DENTAL_ENTITY_TABLES, replicaEntityIdOf } from './replicaRows';

const TABLES: Readonly<Record<string, string>> = DENTAL_ENTITY_TABLES;
const FILE_TABLES: readonly string[] = DENTAL_FILE_TABLES;

describe('replica tables', () => {
  it('hold every replica entity type of the contract, each in a table of the current schema of its kind (file or record)', () => {
    const stores = storesAtVersion(LOCAL_SCHEMA_CURRENT);
    const problems = REPLICA_ENTITY_TYPES.flatMap(({ entityType, file }) => {
      const table = TABLES[entityType];
      if (table === undefined) return [`${entityType}: no table`];
      if (!Object.hasOwn(stores, table)) return [`${entityType}: ${table} is not in the schema`];
      return FILE_TABLES.includes(table) === file ? [] : [`${entityType}: ${table} is ${file ? 'not ' : ''}a file table`];
    });
    expect(problems).toEqual([]);
  });

  it('name no entity type the contract does not hold', () => {
    const contractTypes = new Set(REPLICA_ENTITY_TYPES.map((type) => type.entityType));
    expect(Object.keys(TABLES).filter((type) => !contractTypes.has(type))).toEqual([]);
  });

  it.each([
    ['catalog_treatment', 'catalog_treatment:c1'],
    ['catalog_specialty', 'catalog_specialty:c1'],
    ['recurring_expense', 'recurring_expense:c1'],
    ['expense_category', 'expense_category:c1'],
    ['patient', 'c1'],
    ['tooth_note', 'c1'],
    ['expense_file', 'c1'],
  ])('give %s the replica id %s: the type is in the id only where types share a table', (entityType, replicaId) => {
    expect(replicaEntityIdOf(entityType, 'c1')).toBe(replicaId);
  });
});
