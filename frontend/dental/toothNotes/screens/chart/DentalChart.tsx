/**
 * The dental chart: both arches on the 795 × 900 board, always left to right,
 * teeth chosen by click, drag or keyboard, treated teeth marked, and the
 * tooth-note cards around the teeth with their pins and threads. Cards can be
 * dragged (the new offset is reported) and clicked (to edit the note).
 */
import { useEffect, useMemo, useRef, useState, type KeyboardEvent, type PointerEvent } from 'react';
import { useTranslate } from '../../../../foundation/i18n/LocaleContext';
import { dropCard, layoutToothNotes, settleCard, toothObstacles, type LayoutNote, type PlacedNote, type Point } from './noteLayout';
import { preloadToothImages } from './toothImages';
import { dragOver, moveFocus, startDrag, toggleTooth, type DragGesture } from './toothSelection';
import { BOARD_HEIGHT, BOARD_WIDTH, CHART_ORDER, FDI_PERMANENT_TOOTH_IDS, isFdiToothId, TOOTH_PLACEMENTS, toothImageUrl, type FdiToothId } from './teeth';
import './chart.css';

export interface ChartNote extends LayoutNote {
  noteText: string;
}

export interface DentalChartProps {
  selection: ReadonlySet<FdiToothId>;
  onSelectionChange: (next: Set<FdiToothId>) => void;
  treatedToothIds: readonly number[];
  notes: readonly ChartNote[];
  /** Cards can be opened and moved. */
  editable: boolean;
  onOpenNote: (noteId: string) => void;
  onMoveNote: (noteId: string, offset: { manualOffsetX: number; manualOffsetY: number }) => void;
  compact?: boolean;
}

const DRAG_THRESHOLD_PX = 5;

function toothUnder(event: { clientX: number; clientY: number }): FdiToothId | null {
  const element = document.elementFromPoint?.(event.clientX, event.clientY);
  const value = Number(element?.closest('[data-tooth-id]')?.getAttribute('data-tooth-id'));
  return isFdiToothId(value) ? value : null;
}

function boardPoint(svg: SVGSVGElement | null, event: { clientX: number; clientY: number }): Point | null {
  const matrix = svg?.getScreenCTM?.();
  if (!svg || !matrix) return null;
  const point = new DOMPoint(event.clientX, event.clientY).matrixTransform(matrix.inverse());
  return { x: point.x, y: point.y };
}

interface CardDrag {
  noteId: string;
  pointerId: number;
  startClient: Point;
  /** Card centre minus the pointer, in board units, at the press. */
  grip: Point;
  moving: boolean;
  centre: Point | null;
}

export function DentalChart({ selection, onSelectionChange, treatedToothIds, notes, editable, onOpenNote, onMoveNote, compact = false }: DentalChartProps) {
  const t = useTranslate();
  const svg = useRef<SVGSVGElement>(null);
  const gesture = useRef<DragGesture | null>(null);
  const [focused, setFocused] = useState<FdiToothId>(CHART_ORDER[0] as FdiToothId);
  const [cardDrag, setCardDrag] = useState<CardDrag | null>(null);
  const treated = useMemo(() => new Set(treatedToothIds), [treatedToothIds]);
  const placed = useMemo(() => layoutToothNotes(notes, { compact }), [notes, compact]);
  const texts = useMemo(() => new Map(notes.map((note) => [note.id, note.noteText])), [notes]);

  useEffect(() => preloadToothImages(), []);

  // Selection drags end wherever the button is released. A tooth is toggled by the press that
  // starts its gesture, so the click that ends a drag (or a plain click) changes nothing more.
  useEffect(() => {
    const end = () => {
      gesture.current = null;
    };
    window.addEventListener('pointerup', end);
    window.addEventListener('pointercancel', end);
    return () => {
      window.removeEventListener('pointerup', end);
      window.removeEventListener('pointercancel', end);
    };
  }, []);

  const onToothPointerDown = (id: FdiToothId) => (event: PointerEvent<SVGElement>) => {
    if (event.button !== 0) return;
    event.preventDefault();
    // Focus the board for the keyboard without scrolling it: the page must not move under a drag.
    svg.current?.focus({ preventScroll: true });
    const started = startDrag(selection, id);
    gesture.current = started.gesture;
    setFocused(id);
    onSelectionChange(started.selection);
  };

  const onBoardPointerMove = (event: PointerEvent<SVGSVGElement>) => {
    if (gesture.current) {
      const id = toothUnder(event);
      if (id !== null && !gesture.current.visited.has(id)) onSelectionChange(dragOver(gesture.current, selection, id));
      return;
    }
    if (cardDrag && event.pointerId === cardDrag.pointerId) moveCard(event);
  };

  const onKeyDown = (event: KeyboardEvent<SVGSVGElement>) => {
    if (event.key === 'ArrowLeft' || event.key === 'ArrowRight' || event.key === 'ArrowUp' || event.key === 'ArrowDown') {
      event.preventDefault();
      setFocused(moveFocus(focused, event.key));
    } else if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      onSelectionChange(toggleTooth(selection, focused));
    }
  };

  const onCardPointerDown = (note: PlacedNote) => (event: PointerEvent<SVGGElement>) => {
    if (!editable || event.button !== 0) return;
    event.stopPropagation();
    (event.currentTarget as Element).setPointerCapture?.(event.pointerId);
    const centre = { x: note.card.x + note.card.width / 2, y: note.card.y + note.card.height / 2 };
    const point = boardPoint(svg.current, event) ?? centre;
    setCardDrag({ noteId: note.id, pointerId: event.pointerId, startClient: { x: event.clientX, y: event.clientY }, grip: { x: centre.x - point.x, y: centre.y - point.y }, moving: false, centre: null });
  };

  const moveCard = (event: PointerEvent<Element>) => {
    if (!cardDrag) return;
    const travelled = Math.hypot(event.clientX - cardDrag.startClient.x, event.clientY - cardDrag.startClient.y);
    if (!cardDrag.moving && travelled < DRAG_THRESHOLD_PX) return;
    const point = boardPoint(svg.current, event);
    const note = placed.find((candidate) => candidate.id === cardDrag.noteId);
    if (!point || !note) return;
    const target = { x: point.x + cardDrag.grip.x, y: point.y + cardDrag.grip.y };
    setCardDrag({ ...cardDrag, moving: true, centre: settleCard(target, note.scale, { teeth: toothObstacles(), cards: [] }) });
  };

  const onCardPointerUp = (note: PlacedNote) => (event: PointerEvent<SVGGElement>) => {
    if (!cardDrag || cardDrag.noteId !== note.id) return;
    event.stopPropagation();
    const drag = cardDrag;
    setCardDrag(null);
    if (!drag.moving || !drag.centre) {
      onOpenNote(note.id);
      return;
    }
    const dropped = dropCard(note, drag.centre, placed);
    onMoveNote(note.id, { manualOffsetX: dropped.manualOffsetX, manualOffsetY: dropped.manualOffsetY });
  };

  const shown = (note: PlacedNote): PlacedNote => {
    if (!cardDrag?.moving || cardDrag.noteId !== note.id || !cardDrag.centre) return note;
    const dx = cardDrag.centre.x - (note.card.x + note.card.width / 2);
    const dy = cardDrag.centre.y - (note.card.y + note.card.height / 2);
    const shift = (p: Point) => ({ x: p.x + dx, y: p.y + dy });
    return {
      ...note,
      card: { ...note.card, x: note.card.x + dx, y: note.card.y + dy },
      pin: shift(note.pin),
      threads: note.threads.map((thread) => ({ ...thread, control: { x: thread.control.x + dx / 2, y: thread.control.y + dy / 2 }, end: shift(thread.end) })),
    };
  };

  return (
    <div className="n6-chart" dir="ltr" data-testid="dental-chart">
      <svg
        ref={svg}
        className="n6-chart-board"
        viewBox={`0 0 ${BOARD_WIDTH} ${BOARD_HEIGHT}`}
        role="group"
        tabIndex={0}
        aria-label={t('dental.odontogram.selected', { count: selection.size })}
        onKeyDown={onKeyDown}
        onMouseDown={(event) => event.preventDefault()}
        onPointerMove={onBoardPointerMove}
        data-focused-tooth={focused}
      >
        {FDI_PERMANENT_TOOTH_IDS.map((id) => {
          const tooth = TOOTH_PLACEMENTS.get(id);
          if (!tooth) return null;
          const selected = selection.has(id);
          const classes = ['n6-tooth', selected ? 'is-selected' : '', treated.has(id) ? 'is-treated' : '', focused === id ? 'is-focused' : ''].filter(Boolean).join(' ');
          return (
            <g
              key={id}
              className={classes}
              data-tooth-id={id}
              data-testid={`tooth-${id}`}
              aria-pressed={selected}
              role="button"
              onPointerDown={onToothPointerDown(id)}
            >
              <rect className="n6-tooth-area" x={tooth.area.x} y={tooth.area.y} width={tooth.area.width} height={tooth.area.height} rx={10} />
              <image href={toothImageUrl(id)} x={tooth.area.x} y={tooth.area.y} width={tooth.area.width} height={tooth.area.height} preserveAspectRatio="xMidYMid meet" />
              <text className="n6-tooth-number" x={tooth.label.x} y={tooth.label.y} textAnchor="middle" dominantBaseline="central" fontWeight={selected ? 700 : 500}>
                {id}
              </text>
            </g>
          );
        })}
        {placed.map(shown).map((note) => (
          <g key={note.id} className="n6-note-threads" style={{ color: note.colour }}>
            {note.threads.map((thread) => (
              <path key={thread.toothId} d={`M ${thread.start.x} ${thread.start.y} Q ${thread.control.x} ${thread.control.y} ${thread.end.x} ${thread.end.y}`} />
            ))}
            <circle cx={note.pin.x} cy={note.pin.y} r={compact ? 4.2 : 5} />
          </g>
        ))}
        {placed.map(shown).map((note) => (
          <g
            key={note.id}
            className={`n6-note-card${editable ? ' is-editable' : ''}`}
            data-testid="tooth-note-card"
            data-note-id={note.id}
            role="button"
            tabIndex={editable ? 0 : -1}
            aria-disabled={!editable}
            aria-label={t('dental.odontogram.noteCard', { teeth: note.teeth.join('، '), text: texts.get(note.id) ?? '' })}
            style={{ color: note.colour }}
            onPointerDown={onCardPointerDown(note)}
            onPointerMove={moveCard}
            onPointerUp={onCardPointerUp(note)}
            onPointerCancel={() => setCardDrag(null)}
            onKeyDown={(event) => {
              if (editable && (event.key === 'Enter' || event.key === ' ')) {
                event.preventDefault();
                event.stopPropagation();
                onOpenNote(note.id);
              }
            }}
          >
            <rect x={note.card.x} y={note.card.y} width={note.card.width} height={note.card.height} rx={10} />
            <foreignObject x={note.card.x} y={note.card.y} width={note.card.width} height={note.card.height}>
              <div className="n6-note-card-body">
                <span className="n6-note-card-teeth" style={{ color: note.colour }}>
                  {note.teeth.join('، ')}
                </span>
                <span className="n6-note-card-text">{texts.get(note.id)}</span>
              </div>
            </foreignObject>
          </g>
        ))}
      </svg>
    </div>
  );
}
