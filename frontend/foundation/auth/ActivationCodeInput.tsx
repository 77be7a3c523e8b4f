import { forwardRef, useImperativeHandle, useRef, type ClipboardEvent, type KeyboardEvent } from 'react';
import { useTranslate } from '../i18n/LocaleContext';
import {
  ACTIVATION_CODE_LENGTH,
  arrowTarget,
  backspaceInBox,
  pasteIntoBoxes,
  typeIntoBox,
  type CodeBoxes,
  type CodeBoxesChange,
} from './activationCodeBoxes';

export interface ActivationCodeInputHandle {
  focusBox(index: number): void;
}

/** Eight one-digit boxes in a left-to-right group; the first offers one-time-code completion. */
export const ActivationCodeInput = forwardRef<
  ActivationCodeInputHandle,
  { boxes: CodeBoxes; disabled: boolean; onChange: (boxes: CodeBoxes) => void }
>(function ActivationCodeInput({ boxes, disabled, onChange }, ref) {
  const t = useTranslate();
  const inputs = useRef<Array<HTMLInputElement | null>>([]);

  const focusBox = (index: number) => {
    const input = inputs.current[index];
    input?.focus();
    input?.select();
  };
  useImperativeHandle(ref, () => ({ focusBox }), []);

  const apply = (change: CodeBoxesChange) => {
    if (change.boxes !== boxes) onChange(change.boxes);
    focusBox(change.focus);
  };

  const onKeyDown = (index: number, event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Backspace') {
      event.preventDefault();
      apply(backspaceInBox(boxes, index));
      return;
    }
    const target = arrowTarget(index, event.key);
    if (target !== null) {
      event.preventDefault();
      focusBox(target);
    }
  };

  const onPaste = (index: number, event: ClipboardEvent<HTMLInputElement>) => {
    event.preventDefault();
    apply(pasteIntoBoxes(boxes, index, event.clipboardData.getData('text')));
  };

  return (
    <div className="n6-code-boxes" role="group" dir="ltr" aria-label={t('app.activationCodeLabel')} data-testid="login-activation-code">
      {Array.from({ length: ACTIVATION_CODE_LENGTH }, (_, index) => (
        <input
          key={index}
          ref={(element) => {
            inputs.current[index] = element;
          }}
          className="n6-code-box"
          data-testid={`login-activation-digit-${index}`}
          aria-label={t('app.activationDigit', { n: index + 1 })}
          type="text"
          inputMode="numeric"
          autoComplete={index === 0 ? 'one-time-code' : 'off'}
          value={boxes[index] ?? ''}
          disabled={disabled}
          onChange={(event) => apply(typeIntoBox(boxes, index, event.target.value))}
          onKeyDown={(event) => onKeyDown(index, event)}
          onPaste={(event) => onPaste(index, event)}
          onFocus={(event) => event.target.select()}
        />
      ))}
    </div>
  );
});
