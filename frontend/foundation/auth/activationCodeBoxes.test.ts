import { describe, expect, it } from 'vitest';
import {
  arrowTarget,
  backspaceInBox,
  codeDigits,
  emptyCodeBoxes,
  isCompleteCode,
  pasteIntoBoxes,
  typeIntoBox,
  type CodeBoxes,
} from './activationCodeBoxes';

const boxesOf = (text: string): CodeBoxes => [...text.padEnd(8, ' ')].map((char) => (char === ' ' ? '' : char));

describe('sign-in code boxes', () => {
  it.each<[string, string, number, string, string, number]>([
    ['typing a digit fills the box and moves on', '', 0, '4', '4', 1],
    ['a letter is dropped and focus stays', '', 0, 'a', '', 0],
    ['a digit typed into a filled box replaces it', '5', 0, '57', '7', 1],
    ['a digit typed before the old one replaces it too', '5', 0, '75', '7', 1],
    ['one-time-code completion in the first box fills all eight', '', 0, '12345678', '12345678', 7],
    ['several digits spread from the current box', '12', 2, '345', '12345', 5],
    ['digits beyond the eighth box are dropped', '123456', 6, '7890', '12345678', 7],
    ['an emptied box stays empty', '123', 1, '', '1 3', 1],
  ])('%s', (_case, before, index, value, after, focus) => {
    expect(typeIntoBox(boxesOf(before), index, value)).toEqual({ boxes: boxesOf(after), focus });
  });

  it.each<[string, string]>([
    ['spaces', '1234 5678'],
    ['hyphens', '1234-5678'],
    ['spaces and hyphens between every digit', '1 - 2 - 3 - 4 - 5 - 6 - 7 - 8'],
    ['Arabic-Indic digits', '١٢٣٤٥٦٧٨'],
  ])('pasting a code with %s fills the eight boxes with the digits alone', (_case, pasted) => {
    const change = pasteIntoBoxes(emptyCodeBoxes(), 0, pasted);
    expect(change).toEqual({ boxes: boxesOf('12345678'), focus: 7 });
    expect(isCompleteCode(change.boxes)).toBe(true);
  });

  it('ignores a paste without digits', () => {
    const boxes = boxesOf('12');
    expect(pasteIntoBoxes(boxes, 2, 'abc')).toEqual({ boxes, focus: 2 });
  });

  it.each<[string, string, number, string, number]>([
    ['clears a filled box and stays', '123', 2, '12', 2],
    ['clears the previous box from an empty one and moves there', '12', 2, '1', 1],
    ['does nothing in an empty first box', '', 0, '', 0],
  ])('Backspace %s', (_case, before, index, after, focus) => {
    expect(backspaceInBox(boxesOf(before), index)).toEqual({ boxes: boxesOf(after), focus });
  });

  it.each<[number, string, number | null]>([
    [3, 'ArrowLeft', 2],
    [3, 'ArrowRight', 4],
    [0, 'ArrowLeft', 0],
    [7, 'ArrowRight', 7],
    [3, 'ArrowUp', null],
  ])('from box %i, %s moves to %s', (index, key, target) => {
    expect(arrowTarget(index, key)).toBe(target);
  });

  it('keeps digits only', () => {
    expect(codeDigits('a1-2 ۳')).toBe('123');
  });
});
