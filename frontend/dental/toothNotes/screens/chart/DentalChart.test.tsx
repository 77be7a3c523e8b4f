// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { loadCatalogue } from '../../../../foundation/i18n/catalogues';
import { LocaleProvider } from '../../../../foundation/i18n/LocaleContext';
import { DentalChart, type ChartNote } from './DentalChart';
import type { FdiToothId } from './teeth';

beforeAll(async () => {
  await loadCatalogue('en');
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function Harness({ notes = [], onOpenNote = vi.fn(), initial = [] }: { notes?: ChartNote[]; onOpenNote?: (id: string) => void; initial?: FdiToothId[] }) {
  const [selection, setSelection] = useState<Set<FdiToothId>>(new Set(initial));
  return (
    <LocaleProvider value={{ locale: 'en', terminology: {} }}>
      <DentalChart selection={selection} onSelectionChange={setSelection} treatedToothIds={[36]} notes={notes} editable onOpenNote={onOpenNote} onMoveNote={vi.fn()} />
      <output data-testid="selection">{[...selection].sort().join(',')}</output>
    </LocaleProvider>
  );
}

const tooth = (id: number) => screen.getByTestId(`tooth-${id}`);
const selected = () => screen.getByTestId('selection').textContent;

/** The element under the pointer: the tests move the pointer "over" a tooth by naming it. */
function pointerOver(id: number) {
  document.elementFromPoint = () => tooth(id).querySelector('rect');
  fireEvent.pointerMove(screen.getByTestId('dental-chart').querySelector('svg') as SVGSVGElement, { clientX: id, clientY: id });
}

describe('the dental chart', () => {
  it('selects by clicking, and by dragging from an unselected tooth; deselects by dragging from a selected one', () => {
    render(<Harness />);
    fireEvent.pointerDown(tooth(11), { button: 0 });
    fireEvent.pointerUp(window);
    expect(selected()).toBe('11');
    fireEvent.pointerDown(tooth(14), { button: 0 });
    for (const id of [15, 16, 15, 17]) pointerOver(id);
    fireEvent.pointerUp(window);
    expect(selected()).toBe('11,14,15,16,17');
    fireEvent.pointerDown(tooth(16), { button: 0 });
    for (const id of [17, 11, 21]) pointerOver(id);
    fireEvent.pointerUp(window);
    expect(selected()).toBe('14,15');
  });

  it('moves the focus with the arrow keys and toggles the focused tooth with Enter or Space', () => {
    render(<Harness />);
    const board = screen.getByTestId('dental-chart').querySelector('svg') as SVGSVGElement;
    expect(board.dataset.focusedTooth).toBe('18');
    fireEvent.keyDown(board, { key: 'ArrowLeft' });
    expect(board.dataset.focusedTooth).toBe('38');
    fireEvent.keyDown(board, { key: 'ArrowUp' });
    expect(board.dataset.focusedTooth).toBe('28');
    fireEvent.keyDown(board, { key: 'Enter' });
    fireEvent.keyDown(board, { key: ' ' });
    fireEvent.keyDown(board, { key: 'ArrowRight' });
    fireEvent.keyDown(board, { key: ' ' });
    expect(selected()).toBe('48');
  });

  it('marks treated teeth, draws each note with known teeth as a labelled card, and opens a card on a click', () => {
    const open = vi.fn();
    const notes: ChartNote[] = [
      { id: 'n1', toothNumbers: [16, 17], noteText: 'Crown', manualOffsetX: null, manualOffsetY: null },
      { id: 'n2', toothNumbers: [99], noteText: 'Nowhere', manualOffsetX: null, manualOffsetY: null },
    ];
    render(<Harness notes={notes} onOpenNote={open} />);
    expect(tooth(36).getAttribute('class')).toContain('is-treated');
    const cards = screen.getAllByTestId('tooth-note-card');
    expect(cards.map((card) => card.getAttribute('aria-label'))).toEqual(['Tooth note for 16، 17: Crown']);
    fireEvent.pointerDown(cards[0] as Element, { button: 0, pointerId: 1, clientX: 5, clientY: 5 });
    fireEvent.pointerUp(cards[0] as Element, { pointerId: 1, clientX: 5, clientY: 5 });
    expect(open).toHaveBeenCalledWith('n1');
  });
});
