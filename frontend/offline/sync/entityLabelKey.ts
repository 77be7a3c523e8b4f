/**
 * The message key naming an operation's entity type where the sync screens list
 * operations: "sync.details.entity." + the entity type in camel case
 * (tooth_note → sync.details.entity.toothNote). A clinic area names its types by
 * adding those keys to the catalogues; a type without one reads
 * "sync.details.entity.other", so the engine names no entity.
 */
import type { Catalogue, MessageKey } from '../../foundation/i18n/messageKeys';

export const OTHER_ENTITY_LABEL_KEY: MessageKey = 'sync.details.entity.other';

export function conventionalEntityLabelKey(entityType: string): string {
  return `sync.details.entity.${entityType.replace(/_([a-z])/g, (_, letter: string) => letter.toUpperCase())}`;
}

/** The key of the entity type's label in `catalogue`, else the key of the generic one. */
export function entityLabelKey(entityType: string | null | undefined, catalogue: Catalogue): MessageKey {
  if (!entityType) return OTHER_ENTITY_LABEL_KEY;
  const key = conventionalEntityLabelKey(entityType);
  return Object.hasOwn(catalogue, key) ? (key as MessageKey) : OTHER_ENTITY_LABEL_KEY;
}
