/** The frame of a patient record's section (title, actions, body) and its empty state, for every area's section on the record. */
import type { ReactNode } from 'react';

export function RecordSection({ title, testId, actions, children }: { title: string; testId: string; actions?: ReactNode; children: ReactNode }) {
  return (
    <section className="n6-patient-record" data-testid={testId}>
      <div className="n6-patient-record-head">
        <h2>{title}</h2>
        <span className="n6-dental-header-spacer" />
        {actions}
      </div>
      {children}
    </section>
  );
}

export function RecordEmpty({ title, body }: { title: string; body?: string }) {
  return (
    <div className="n6-record-empty">
      <p className="n6-record-empty-title">{title}</p>
      {body ? <p>{body}</p> : null}
    </div>
  );
}
