import { useTranslate } from '../i18n/LocaleContext';
import './dentalBootFrame.css';

const LIST_ROWS = 6;

/** The dental lists' loading skeleton: a toolbar and rows. */
export function ListSkeleton({ testId }: { testId: string }) {
  const t = useTranslate();
  return (
    <div className="n6-screen-skeleton" data-testid={testId} aria-busy="true" aria-label={t('state.loading')}>
      <div className="n6-skeleton-toolbar">
        <span className="n6-skeleton" />
        <span className="n6-skeleton" />
      </div>
      {Array.from({ length: LIST_ROWS }, (_, index) => (
        <span key={index} className="n6-skeleton n6-skeleton-row" />
      ))}
    </div>
  );
}

/** Three sections, for screens without a skeleton of their own. */
export function GenericSkeleton() {
  const t = useTranslate();
  return (
    <div className="n6-screen-skeleton" data-testid="screen-skeleton" aria-busy="true" aria-label={t('state.loading')}>
      {[0, 1, 2].map((index) => (
        <span key={index} className="n6-skeleton n6-skeleton-section" />
      ))}
    </div>
  );
}

/** A table skeleton of the given size. */
export function TableSkeleton({ rows, columns, testId }: { rows: number; columns: number; testId: string }) {
  const t = useTranslate();
  return (
    <div className="n6-screen-skeleton" data-testid={testId} aria-busy="true" aria-label={t('state.loading')}>
      {Array.from({ length: rows }, (_, row) => (
        <div key={row} className="n6-skeleton-table-row" style={{ gridTemplateColumns: `repeat(${columns}, 1fr)` }}>
          {Array.from({ length: columns }, (_, column) => (
            <span key={column} className="n6-skeleton n6-skeleton-cell" />
          ))}
        </div>
      ))}
    </div>
  );
}

/** While a screen's code loads. */
export function LazyScreenFallback() {
  return (
    <div className="n6-screen-skeleton" data-testid="shell-lazy-fallback" aria-busy="true">
      <span className="n6-skeleton n6-skeleton-title" />
      <span className="n6-skeleton n6-skeleton-section" />
    </div>
  );
}
