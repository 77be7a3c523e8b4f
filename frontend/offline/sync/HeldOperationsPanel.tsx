/** The changes held for a person: each can be sent again as a new change or discarded with what depends on it. */
import { useCallback, useEffect, useState } from 'react';
import { loadedCatalogue } from '../../foundation/i18n/catalogues';
import { useLocale, useTranslate } from '../../foundation/i18n/LocaleContext';
import { decryptOperationPayload } from '../keys/storageHelpers';
import type { LocalDatabase } from '../localDatabase';
import type { LocalScopeKey } from '../scopeKey';
import { entityLabelKey } from './entityLabelKey';
import { discardHeldOperation, listHeldOperations, retryHeldOperation, type HeldOperation } from './heldOperations';
import type { OutboxRecord } from './outboxRecords';


export function HeldOperationsPanel({ database, scopeKey, onClose }: { database: LocalDatabase; scopeKey: LocalScopeKey; onClose: () => void }) {
  const t = useTranslate();
  const { locale } = useLocale();
  const catalogue = loadedCatalogue(locale) ?? {};
  const [held, setHeld] = useState<HeldOperation[]>([]);
  const [error, setError] = useState(false);
  const reload = useCallback(() => void listHeldOperations(database, scopeKey).then(setHeld, () => setError(true)), [database, scopeKey]);
  useEffect(reload, [reload]);

  const act = async (action: () => Promise<unknown>) => {
    setError(false);
    try {
      await action();
    } catch {
      setError(true);
    }
    reload();
  };
  const openPayload = (record: OutboxRecord) => decryptOperationPayload(scopeKey, record.payload, 'pendingOperations', record.id);

  return (
    <div className="n6-held-operations" role="dialog" aria-label={t('sync.held.title')} data-testid="held-operations">
      <h2>{t('sync.held.title')}</h2>
      {held.length === 0 && <p>{t('sync.details.empty')}</p>}
      <ul>
        {held.map((operation) => (
          <li key={operation.id} data-testid="held-operation" data-operation-id={operation.id}>
            <span>{t(entityLabelKey(operation.entityType, catalogue))}</span>{' '}
            <span>{t('sync.held.reason', { code: operation.code ?? '—' })}</span>
            {operation.retryable && (
              <button type="button" onClick={() => void act(() => retryHeldOperation(database, scopeKey, operation.id, openPayload))}>
                {t('sync.held.retry')}
              </button>
            )}
            <button
              type="button"
              onClick={() => {
                if (window.confirm(t('sync.held.discardConfirm'))) void act(() => discardHeldOperation(database, scopeKey, operation.id));
              }}
            >
              {t('sync.held.discard')}
            </button>
          </li>
        ))}
      </ul>
      {error && <p role="alert">{t('sync.held.failed')}</p>}
      <button type="button" onClick={onClose}>
        {t('sync.details.close')}
      </button>
    </div>
  );
}
