// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { removeFakeHostBridge } from '../desktop/fakeHostBridge';
import { replaceReadableCookies } from '../desktop/readableCookies';
import { loadCatalogue } from '../i18n/catalogues';
import { deferred, installFakeClinicService, json, type FakeAnswer, type FakeClinicService } from '../session/fakeClinicService';
import { createSessionController, type SessionController } from '../session/sessionController';
import { SessionProvider } from '../session/SessionProvider';
import { feedSessionEvent } from '../session/sessionStateStore';
import { LoginForm } from './LoginForm';

let service: FakeClinicService;
let controller: SessionController;

beforeAll(async () => {
  await loadCatalogue('en');
});

beforeEach(() => {
  localStorage.clear();
  replaceReadableCookies({});
  feedSessionEvent('reset');
  service = installFakeClinicService({
    'GET /v1/auth/session': () => json(200, { userId: 'u1', email: null, displayName: 'Staff', hasPasswordIdentity: false }),
    'GET /v1/auth/memberships': () => json(200, { memberships: [], hasMore: false }),
  });
});

afterEach(() => {
  cleanup();
  controller.stop();
  removeFakeHostBridge();
});

async function renderForm(): Promise<void> {
  controller = createSessionController();
  render(
    <SessionProvider controller={controller}>
      <LoginForm />
    </SessionProvider>,
  );
  await waitFor(() => expect(controller.store.get().status.kind).toBe('anonymous'));
}

const digit = (index: number) => screen.getByTestId(`login-activation-digit-${index}`) as HTMLInputElement;
const submitButton = () => screen.getByTestId('login-submit') as HTMLButtonElement;

describe('sign-in form, e-mail and password', () => {
  it('enables submit only with a trimmed e-mail and a password, and sends the trimmed e-mail', async () => {
    service.routes.set('POST /v1/auth/login', () => json(401, { code: 'UNAUTHORIZED', message: 'Invalid email or password' }));
    await renderForm();
    expect(submitButton().disabled).toBe(true);
    fireEvent.change(screen.getByTestId('login-email'), { target: { value: '   ' } });
    fireEvent.change(screen.getByTestId('login-password'), { target: { value: 'secret password' } });
    expect(submitButton().disabled).toBe(true);
    fireEvent.change(screen.getByTestId('login-email'), { target: { value: '  owner@clinic.test ' } });
    expect(submitButton().disabled).toBe(false);
    fireEvent.click(submitButton());
    expect((await screen.findByTestId('login-error')).textContent).toBe('Invalid email or password');
    expect(screen.getByRole('alert')).toBe(screen.getByTestId('login-error'));
    expect(service.requestsTo('POST /v1/auth/login')[0]?.body).toEqual({ email: 'owner@clinic.test', password: 'secret password' });
    expect((screen.getByTestId('login-password') as HTMLInputElement).value).toBe('secret password');
  });

  it.each<[number, string]>([
    [429, 'Too many attempts. Please wait a minute and try again.'],
    [400, 'Enter a valid email and a password of at least 12 characters.'],
    [503, 'Could not sign in right now. Please try again.'],
  ])('shows the message for a %i answer', async (status, text) => {
    service.routes.set('POST /v1/auth/login', () => json(status, {}));
    await renderForm();
    fireEvent.change(screen.getByTestId('login-email'), { target: { value: 'a@b.c' } });
    fireEvent.change(screen.getByTestId('login-password'), { target: { value: 'x' } });
    fireEvent.click(submitButton());
    expect((await screen.findByTestId('login-error')).textContent).toBe(text);
  });

  it('ignores a second submit while the first runs and shows the signing-in label', async () => {
    const held = deferred<FakeAnswer>();
    service.routes.set('POST /v1/auth/login', () => held.promise);
    await renderForm();
    fireEvent.change(screen.getByTestId('login-email'), { target: { value: 'a@b.c' } });
    fireEvent.change(screen.getByTestId('login-password'), { target: { value: 'secret password' } });
    const form = submitButton().closest('form') as HTMLFormElement;
    fireEvent.submit(form);
    fireEvent.submit(form);
    await waitFor(() => expect(submitButton().textContent).toBe('Signing in…'));
    await act(async () => held.resolve(json(401, {})));
    await screen.findByTestId('login-error');
    expect(service.requestsTo('POST /v1/auth/login')).toHaveLength(1);
  });
});

describe('sign-in form, employee code', () => {
  it('switches modes clearing the password and the error, and back again', async () => {
    service.routes.set('POST /v1/auth/login', () => json(401, {}));
    await renderForm();
    fireEvent.change(screen.getByTestId('login-email'), { target: { value: 'a@b.c' } });
    fireEvent.change(screen.getByTestId('login-password'), { target: { value: 'secret password' } });
    fireEvent.click(submitButton());
    await screen.findByTestId('login-error');
    fireEvent.click(screen.getByTestId('login-as-employee'));
    expect(screen.queryByTestId('login-error')).toBeNull();
    expect(screen.getByText('Enter the 8-digit sign-in code your organization manager gave you.')).toBeTruthy();
    expect(digit(0).getAttribute('autocomplete')).toBe('one-time-code');
    expect(digit(3).getAttribute('aria-label')).toBe('Digit 4 of 8');
    expect(screen.getByTestId('login-activation-code').getAttribute('dir')).toBe('ltr');
    fireEvent.click(screen.getByTestId('login-back'));
    expect((screen.getByTestId('login-password') as HTMLInputElement).value).toBe('');
  });

  it('sends only the eight digits of a pasted code and clears the boxes when the code is wrong', async () => {
    service.routes.set('POST /v1/auth/login', () => json(401, { code: 'UNAUTHORIZED' }));
    await renderForm();
    fireEvent.click(screen.getByTestId('login-as-employee'));
    expect(submitButton().disabled).toBe(true);
    fireEvent.paste(digit(0), { clipboardData: { getData: () => '1234 - 5678' } });
    expect(Array.from({ length: 8 }, (_, index) => digit(index).value).join('')).toBe('12345678');
    expect(document.activeElement).toBe(digit(7));
    fireEvent.click(submitButton());
    expect((await screen.findByTestId('login-error')).textContent).toBe('Invalid sign-in code. Try again.');
    expect(service.requestsTo('POST /v1/auth/login')[0]?.body).toEqual({ activationCode: '12345678' });
    expect(Array.from({ length: 8 }, (_, index) => digit(index).value).join('')).toBe('');
    expect(submitButton().disabled).toBe(true);
  });

  it('moves with typing, Backspace and the arrow keys', async () => {
    await renderForm();
    fireEvent.click(screen.getByTestId('login-as-employee'));
    fireEvent.change(digit(0), { target: { value: '7' } });
    expect(document.activeElement).toBe(digit(1));
    fireEvent.keyDown(digit(1), { key: 'Backspace' });
    expect(digit(0).value).toBe('');
    expect(document.activeElement).toBe(digit(0));
    fireEvent.keyDown(digit(0), { key: 'ArrowRight' });
    expect(document.activeElement).toBe(digit(1));
  });

  it('shows the invalid-code message when the code is accepted but no session follows', async () => {
    service.routes.set('POST /v1/auth/login', () => json(200, { userId: 'u1', email: null, tenantId: 't1' }));
    await renderForm();
    fireEvent.click(screen.getByTestId('login-as-employee'));
    fireEvent.paste(digit(0), { clipboardData: { getData: () => '87654321' } });
    fireEvent.click(submitButton());
    expect((await screen.findByTestId('login-error')).textContent).toBe('Invalid sign-in code. Try again.');
  });
});
