/**
 * Choosing teeth on the chart: a click toggles a tooth (or, in single mode,
 * selects only it); a drag fixes "select" or "deselect" by the tooth it starts
 * on and applies it to every tooth it passes, once each; the keyboard moves
 * the focus in chart order and between the arches.
 */
import { CHART_ORDER, type FdiToothId } from './teeth';

export type Selection = ReadonlySet<FdiToothId>;

export function toggleTooth(selection: Selection, id: FdiToothId, multiple = true): Set<FdiToothId> {
  if (!multiple) return selection.size === 1 && selection.has(id) ? new Set() : new Set([id]);
  const next = new Set(selection);
  if (next.has(id)) next.delete(id);
  else next.add(id);
  return next;
}

export interface DragGesture {
  mode: 'select' | 'deselect';
  visited: Set<FdiToothId>;
  /** The gesture passed over more than the tooth it started on: the click that ends it is not a click. */
  moved: boolean;
}

/** A press on `id` starts a gesture whose mode is fixed by that tooth, and applies it to that tooth. */
export function startDrag(selection: Selection, id: FdiToothId): { gesture: DragGesture; selection: Set<FdiToothId> } {
  const gesture: DragGesture = { mode: selection.has(id) ? 'deselect' : 'select', visited: new Set(), moved: false };
  return { gesture, selection: dragOver(gesture, selection, id, false) };
}

/** The pointer passed over `id`: the gesture's mode applies to it, at most once per gesture. */
export function dragOver(gesture: DragGesture, selection: Selection, id: FdiToothId, moved = true): Set<FdiToothId> {
  const next = new Set(selection);
  if (gesture.visited.has(id)) return next;
  gesture.visited.add(id);
  if (moved) gesture.moved = true;
  if (gesture.mode === 'select') next.add(id);
  else next.delete(id);
  return next;
}

export type ChartKey = 'ArrowLeft' | 'ArrowRight' | 'ArrowUp' | 'ArrowDown';

const ARCH_SIZE = 16;

/** The tooth the focus moves to: Left/Right through the chart order, wrapping; Up and Down to the other arch. */
export function moveFocus(from: FdiToothId, key: ChartKey): FdiToothId {
  const index = CHART_ORDER.indexOf(from);
  const count = CHART_ORDER.length;
  let next: number;
  if (key === 'ArrowLeft') next = (index - 1 + count) % count;
  else if (key === 'ArrowRight') next = (index + 1) % count;
  else next = index < ARCH_SIZE ? index + ARCH_SIZE : index - ARCH_SIZE;
  return CHART_ORDER[next] as FdiToothId;
}
