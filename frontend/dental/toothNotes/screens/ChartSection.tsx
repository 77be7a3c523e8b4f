/** The record's chart: teeth chosen for notes (and, later, treatments), the notes' cards and their dialog. */
import { useMemo, useState } from 'react';
import { useTranslate } from '../../../foundation/i18n/LocaleContext';
import type { ClinicDataAccess } from '../../shared/data/clinicDataAccess';
import { DentalChart } from './chart/DentalChart';
import type { FdiToothId } from './chart/teeth';
import { ReadErrorPanel } from '../../shared/screens/ReadStates';
import { useToothNoteChange, useToothNotes } from '../data/toothNoteData';
import { ToothNoteDialog } from './ToothNoteDialog';

type Dialog = { mode: 'add'; teeth: number[] } | { mode: 'edit'; noteId: string } | null;

interface ChartSectionProps {
  access: ClinicDataAccess;
  partyId: string;
  treatedToothIds: readonly number[];
  editable: boolean;
}

export function ChartSection({ access, partyId, treatedToothIds, editable }: ChartSectionProps) {
  const t = useTranslate();
  const notes = useToothNotes(access, partyId);
  const change = useToothNoteChange(access, partyId);
  const [selection, setSelection] = useState<Set<FdiToothId>>(new Set());
  const [dialog, setDialog] = useState<Dialog>(null);
  const list = useMemo(() => notes.data ?? [], [notes.data]);
  const editing = dialog?.mode === 'edit' ? list.find((note) => note.id === dialog.noteId) : undefined;
  const selected = [...selection].sort((a, b) => a - b);

  return (
    <section className="n6-patient-record" data-testid="patient-chart">
      <div className="n6-patient-record-head">
        <h2>{t('dental.odontogram.title')}</h2>
        {selection.size > 0 ? (
          <span className="n6-dental-badge" data-testid="chart-selected">
            {t('dental.odontogram.selected', { count: selection.size })}
          </span>
        ) : null}
      </div>
      {/* Always laid out, hidden while nothing is selected: the board must not move under a drag. */}
      <div className="n6-dental-tags n6-chart-toolbar" data-testid="chart-toolbar" style={{ visibility: selection.size > 0 ? 'visible' : 'hidden' }}>
        <button type="button" className="n6-button n6-button-secondary" disabled title={t('dental.odontogram.editTreatment')}>
          {t('dental.odontogram.editTreatment')}
        </button>
        <button type="button" className="n6-button n6-button-primary" disabled={!editable || selection.size === 0} data-testid="chart-add-note" onClick={() => setDialog({ mode: 'add', teeth: selected })}>
          {t('dental.odontogram.addNote')}
        </button>
        <button type="button" className="n6-button n6-button-quiet" data-testid="chart-clear" onClick={() => setSelection(new Set())}>
          {t('dental.odontogram.clearSelection')}
        </button>
      </div>
      {notes.view.kind === 'error' ? <ReadErrorPanel message="dental.odontogram.notesFailed" onRetry={notes.retry} testId="tooth-notes-error" /> : null}
      <DentalChart
        selection={selection}
        onSelectionChange={setSelection}
        treatedToothIds={treatedToothIds}
        notes={list}
        editable={editable}
        onOpenNote={(noteId) => setDialog({ mode: 'edit', noteId })}
        onMoveNote={(noteId, offset) => void change({ kind: 'change', noteId, body: offset }).catch(() => undefined)}
      />
      {dialog?.mode === 'add' ? (
        <ToothNoteDialog
          mode="add"
          teeth={dialog.teeth}
          onClose={() => setDialog(null)}
          onSave={async (noteText) => {
            await change({ kind: 'add', toothNumbers: dialog.teeth, noteText });
            setSelection(new Set());
          }}
        />
      ) : null}
      {editing ? (
        <ToothNoteDialog
          mode="edit"
          teeth={editing.toothNumbers}
          initialText={editing.noteText}
          onClose={() => setDialog(null)}
          onSave={(noteText) => change({ kind: 'change', noteId: editing.id, body: { noteText } })}
          onDelete={() => change({ kind: 'delete', noteId: editing.id })}
        />
      ) : null}
    </section>
  );
}
