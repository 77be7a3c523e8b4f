/**
 * The eight one-digit boxes of the employee sign-in code: what typing,
 * pasting, Backspace and the arrow keys do, as pure functions of the boxes
 * and the focused box.
 */

export const ACTIVATION_CODE_LENGTH = 8;

export type CodeBoxes = readonly string[];

export interface CodeBoxesChange {
  boxes: CodeBoxes;
  focus: number;
}

export function emptyCodeBoxes(): CodeBoxes {
  return Array.from({ length: ACTIVATION_CODE_LENGTH }, () => '');
}

const ARABIC_INDIC_ZERO = 0x0660;
const EXTENDED_ARABIC_INDIC_ZERO = 0x06f0;

/** The ASCII digits of a text, in order; Arabic-Indic digits count as digits. */
export function codeDigits(text: string): string {
  let digits = '';
  for (const char of text) {
    const code = char.codePointAt(0) ?? 0;
    if (char >= '0' && char <= '9') digits += char;
    else if (code >= ARABIC_INDIC_ZERO && code <= ARABIC_INDIC_ZERO + 9) digits += String(code - ARABIC_INDIC_ZERO);
    else if (code >= EXTENDED_ARABIC_INDIC_ZERO && code <= EXTENDED_ARABIC_INDIC_ZERO + 9) digits += String(code - EXTENDED_ARABIC_INDIC_ZERO);
  }
  return digits;
}

const lastBox = ACTIVATION_CODE_LENGTH - 1;

/** Spreads digits over the boxes from `index`; focus goes to the box after the last filled, at most the eighth. */
export function spreadDigits(boxes: CodeBoxes, index: number, digits: string): CodeBoxesChange {
  const next = [...boxes];
  const fitting = digits.slice(0, ACTIVATION_CODE_LENGTH - index);
  for (let offset = 0; offset < fitting.length; offset += 1) next[index + offset] = fitting[offset] ?? '';
  return { boxes: next, focus: Math.min(index + fitting.length, lastBox) };
}

/**
 * A box's new value after typing (or the web view's one-time-code
 * completion). A digit typed into a filled box replaces it; several digits
 * spread over the following boxes; a value without digits leaves the box as
 * it was, and an emptied box stays empty.
 */
export function typeIntoBox(boxes: CodeBoxes, index: number, value: string): CodeBoxesChange {
  if (value === '') {
    const next = [...boxes];
    next[index] = '';
    return { boxes: next, focus: index };
  }
  let digits = codeDigits(value);
  if (digits === '') return { boxes, focus: index };
  const previous = boxes[index] ?? '';
  if (previous !== '' && digits.length === 2 && digits.includes(previous)) {
    digits = digits.indexOf(previous) === 0 ? digits.slice(1) : digits.slice(0, 1);
  }
  return spreadDigits(boxes, index, digits);
}

export function pasteIntoBoxes(boxes: CodeBoxes, index: number, text: string): CodeBoxesChange {
  const digits = codeDigits(text);
  return digits === '' ? { boxes, focus: index } : spreadDigits(boxes, index, digits);
}

/** Clears the box, or when it is already empty the previous one, moving there. */
export function backspaceInBox(boxes: CodeBoxes, index: number): CodeBoxesChange {
  const next = [...boxes];
  if ((boxes[index] ?? '') !== '') {
    next[index] = '';
    return { boxes: next, focus: index };
  }
  if (index === 0) return { boxes, focus: 0 };
  next[index - 1] = '';
  return { boxes: next, focus: index - 1 };
}

/** The group reads left to right whatever the page direction. */
const ARROW_STEPS: Readonly<Record<string, number>> = { ArrowLeft: -1, ArrowRight: 1 };

/** The box an arrow key moves to, or null for other keys. */
export function arrowTarget(index: number, key: string): number | null {
  const step = ARROW_STEPS[key];
  if (step === undefined) return null;
  return Math.min(Math.max(index + step, 0), lastBox);
}

export function isCompleteCode(boxes: CodeBoxes): boolean {
  return boxes.length === ACTIVATION_CODE_LENGTH && boxes.every((box) => /^\d$/.test(box));
}
