// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { removeFakeHostBridge } from '../desktop/fakeHostBridge';
import { loadCatalogue } from '../i18n/catalogues';
import { installFakeClinicService, json, type FakeClinicService } from '../session/fakeClinicService';
import { AcceptInvitationScreen } from './AcceptInvitationScreen';
import { invitationTokenFrom } from './invitationAddress';

let service: FakeClinicService;

beforeAll(async () => {
  await loadCatalogue('en');
});

beforeEach(() => {
  service = installFakeClinicService();
});

afterEach(() => {
  cleanup();
  removeFakeHostBridge();
});

function fill(password: string, confirmation: string) {
  fireEvent.change(screen.getByTestId('invitation-password'), { target: { value: password } });
  fireEvent.change(screen.getByTestId('invitation-password-confirm'), { target: { value: confirmation } });
  fireEvent.click(screen.getByTestId('invitation-submit'));
}

describe('accept-invitation screen', () => {
  it.each<[string, string, string, string]>([
    ['a password under 12 characters', 'short pass', 'short pass', 'Use at least 12 characters.'],
    ['12 characters counted as characters, not code units', '😀'.repeat(11), '😀'.repeat(11), 'Use at least 12 characters.'],
    ['a different confirmation', 'long enough password', 'long enough passw0rd', 'Passwords do not match.'],
  ])('refuses %s without asking the service', async (_case, password, confirmation, message) => {
    render(<AcceptInvitationScreen token="tok" onAccepted={vi.fn()} onCancel={vi.fn()} />);
    fill(password, confirmation);
    expect((await screen.findByTestId('invitation-error')).textContent).toBe(message);
    expect(service.requests).toHaveLength(0);
  });

  it('sends the token and password and reports success', async () => {
    service.routes.set('POST /v1/auth/accept-invitation', () => json(200, { userId: 'u' }));
    const onAccepted = vi.fn();
    render(<AcceptInvitationScreen token="tok-1" onAccepted={onAccepted} onCancel={vi.fn()} />);
    fill('long enough password', 'long enough password');
    await waitFor(() => expect(onAccepted).toHaveBeenCalledOnce());
    expect(service.requestsTo('POST /v1/auth/accept-invitation')[0]?.body).toEqual({ token: 'tok-1', password: 'long enough password' });
  });

  it('shows the setup failure when the service refuses', async () => {
    service.routes.set('POST /v1/auth/accept-invitation', () => json(404, { code: 'NOT_FOUND' }));
    const onAccepted = vi.fn();
    render(<AcceptInvitationScreen token="tok" onAccepted={onAccepted} onCancel={vi.fn()} />);
    fill('long enough password', 'long enough password');
    expect((await screen.findByTestId('invitation-error')).textContent).toBe('Could not complete setup. Try again.');
    expect(onAccepted).not.toHaveBeenCalled();
  });
});

describe('invitation token in the address', () => {
  it.each<[string, string | null]>([
    ['?invitation=abc', 'abc'],
    ['?token=xyz', 'xyz'],
    ['?invitation=abc&token=xyz', 'abc'],
    ['?invitation=&token=xyz', 'xyz'],
    ['?other=1', null],
  ])('reads %s as %s', (search, token) => {
    expect(invitationTokenFrom(search)).toBe(token);
  });
});
