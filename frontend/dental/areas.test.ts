import { describe, expect, it } from 'vitest';
import { REPLICA_ENTITY_TYPES } from '../foundation/contract/replicaEntityTypeContract';
import { CLINIC_AREAS } from './areas';

const claimed = CLINIC_AREAS.flatMap((area) => area.pulledRefreshes.flatMap((rule) => rule.entityTypes.map((entityType) => ({ area: area.name, entityType }))));

describe('clinic areas', () => {
  it('are registered once each', () => {
    const names = CLINIC_AREAS.map((area) => area.name);
    expect(names).toEqual([...new Set(names)]);
  });

  it('say, for every replica entity type of the contract, what its pulled changes refresh (an empty rule says nothing)', () => {
    const covered = new Set(claimed.map((claim) => claim.entityType));
    expect(REPLICA_ENTITY_TYPES.map((type) => type.entityType).filter((type) => !covered.has(type))).toEqual([]);
  });

  it('name only entity types of the contract, so a misspelt type cannot leave its changes unrefreshed', () => {
    const contractTypes = new Set(REPLICA_ENTITY_TYPES.map((type) => type.entityType));
    expect(claimed.filter((claim) => !contractTypes.has(claim.entityType))).toEqual([]);
  });
});
