// @vitest-environment jsdom
import { cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { loadCatalogue } from '../../../foundation/i18n/catalogues';
import { json, type FakeServiceRequest } from '../../../foundation/session/fakeClinicService';
import { OWNER_ID, renderSettings, stopSettings, type Harness } from '../fakeSettingsHarness';

let harness: Harness | undefined;

beforeAll(async () => {
  await Promise.all([loadCatalogue('en'), loadCatalogue('ar')]);
});

afterEach(() => {
  cleanup();
  stopSettings(harness);
  harness = undefined;
  vi.restoreAllMocks();
});

const id = (n: number) => `00000000-0000-4000-8000-${String(n).padStart(12, '0')}`;
const role = (n: number, slug: string, permissions: string[], isPlatformDefault = false, patientScope = 'all') => ({
  id: id(n),
  slug,
  displayName: slug === 'template-front' ? 'Front desk' : slug,
  isPlatformDefault,
  patientScope,
  permissions,
});
const ROLES = [
  role(1, 'owner', ['tenant:read', 'tenant:manage-permissions'], true),
  role(2, 'manager', ['tenant:read', 'party:read', 'party:manage'], true),
  role(3, 'cashier', ['tenant:read', 'party:read'], true),
  role(4, 'viewer', ['tenant:read', 'party:read'], true),
  role(5, 'template-front', ['tenant:read', 'sale:read', 'sale:write']),
  role(6, 'member-omar', ['expense:read', 'sync:read', 'sync:write']),
];
const member = (n: number, userId: string, name: string, roleId: string, roleSlug: string, status = 'active') => ({
  membershipId: id(100 + n),
  userId,
  name,
  email: null,
  roleSlug,
  roleId,
  branchId: null,
  status,
  createdAt: '2024-05-01T00:00:00.000Z',
});
const MEMBERS = [
  member(1, OWNER_ID, 'Dana Owner', id(1), 'owner'),
  member(2, id(202), 'Omar', id(6), 'member-omar'),
  member(3, id(203), 'Sami', id(4), 'viewer', 'pending_activation'),
  member(4, id(204), 'Rami', id(4), 'viewer', 'inactive'),
];

async function renderTeam(routes: Record<string, (request: FakeServiceRequest) => ReturnType<typeof json>> = {}) {
  let members = [...MEMBERS];
  harness = await renderSettings({
    permissions: ['tenant:read', 'tenant:manage-permissions', 'party:read', 'sale:read', 'sale:write', 'expense:read'],
    routes: {
      'GET /v1/tenant/members': () => json(200, { members }),
      'GET /v1/tenant/roles': () => json(200, { roles: ROLES }),
      'POST /v1/tenant/members/invite': (request) => {
        const body = request.body as { name: string; roleId: string };
        members = [...members, member(9, id(209), body.name, body.roleId, 'member-new', 'pending_activation')];
        return json(201, { membershipId: id(109), userId: id(209), name: body.name, roleSlug: 'viewer', roleDisplayName: 'Viewer', activationCode: '12345678' });
      },
      ...routes,
    },
  });
  fireEvent.click(screen.getByTestId('settings-area-clinic'));
  await screen.findByTestId('team-members');
  return harness;
}

const row = (membershipId: string) => screen.getByTestId(`team-member-${membershipId}`);
function chooseAction(membershipId: string, action: string) {
  fireEvent.click(within(row(membershipId)).getByTestId('member-actions'));
  fireEvent.click(within(row(membershipId)).getByTestId(`member-action-${action}`));
}

describe('members list', () => {
  it('lists active and waiting members, counts the active ones, and offers the owner’s actions', async () => {
    await renderTeam();
    expect(screen.getByTestId('team-active-count').textContent).toBe('2 active');
    const list = within(screen.getByTestId('team-members'));
    expect(list.queryByText('Rami')).toBeNull();
    expect(within(row(id(103))).getByTestId('team-member-pending')).toBeTruthy();
    const owner = within(row(id(101)));
    expect(owner.queryByTestId('member-actions')).toBeNull();
    expect(owner.getByText('Owner role cannot be changed here')).toBeTruthy();
    expect(within(row(id(102))).getByText('Custom permissions')).toBeTruthy();
    fireEvent.click(within(row(id(103))).getByTestId('member-actions'));
    expect(within(row(id(103))).getAllByRole('menuitem').map((item) => item.textContent)).toEqual([
      'Change role',
      'Create new sign-in code',
      'Reset PIN',
      'Deactivate',
    ]);
    fireEvent.change(screen.getByTestId('team-member-search'), { target: { value: ' SAM ' } });
    expect(list.getAllByRole('listitem')).toHaveLength(1);
  });

  it('shows a new sign-in code in the result panel, and deactivates with a reload', async () => {
    await renderTeam({
      'POST /v1/tenant/members/00000000-0000-4000-8000-000000000103/regenerate-code': () =>
        json(200, { membershipId: id(103), userId: id(203), name: 'Sami', roleSlug: 'viewer', roleDisplayName: 'Viewer', activationCode: '87654321' }),
      'POST /v1/tenant/members/00000000-0000-4000-8000-000000000102/deactivate': () => json(200, { status: 'inactive' }),
    });
    chooseAction(id(103), 'newCode');
    const result = await screen.findByTestId('employee-result');
    expect(within(result).getByRole('heading').textContent).toBe('Create new sign-in code');
    expect(result.textContent).toContain('New code created. The previous code no longer works.');
    expect(within(result).getByTestId('employee-result-code').textContent).toBe('8765 4321');

    const before = harness?.service.requestsTo('GET /v1/tenant/members').length ?? 0;
    chooseAction(id(102), 'deactivate');
    await waitFor(() => expect(harness?.service.requestsTo('GET /v1/tenant/members').length).toBe(before + 1));
    expect(screen.getByTestId('settings-status-clinic').textContent).toContain('Member deactivated');
  });
});

describe('a large team', () => {
  it('reads members and roles page by page until the service says there are no more', async () => {
    const many = Array.from({ length: 230 }, (_, n) => member(1000 + n, id(5000 + n), `Member ${n}`, id(4), 'viewer'));
    const paged = <T,>(key: string, entries: T[]) => (request: FakeServiceRequest) => {
      const offset = Number(request.query.get('offset') ?? 0);
      const limit = Number(request.query.get('limit') ?? 50);
      return json(200, { [key]: entries.slice(offset, offset + limit), offset, limit, hasMore: offset + limit < entries.length });
    };
    await renderTeam({ 'GET /v1/tenant/members': paged('members', many), 'GET /v1/tenant/roles': paged('roles', ROLES) });
    expect(screen.getByTestId('team-active-count').textContent).toBe('230 active');
    expect(row(id(100 + 1000 + 229))).toBeTruthy();
    expect(harness?.service.requestsTo('GET /v1/tenant/members').map((r) => r.query.get('offset'))).toEqual(['0', '100', '200']);
  });
});

describe('creating an employee', () => {
  it('with section access: refuses all-none, then makes the member’s role and shows the code', async () => {
    const writeText = vi.fn(async () => undefined);
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    await renderTeam({ 'POST /v1/tenant/roles': (request) => json(201, { ...role(7, 'member-new', []), ...(request.body as object), id: id(7) }) });
    fireEvent.change(screen.getByTestId('create-employee-name'), { target: { value: '  Lina  ' } });
    fireEvent.click(screen.getByTestId('create-employee-access-sections'));
    const submit = screen.getByTestId('create-employee-submit') as HTMLButtonElement;
    expect(submit.disabled).toBe(true);
    expect((screen.getByTestId('access-patients-scope-own') as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByTestId('access-patients-view'));
    fireEvent.click(screen.getByTestId('access-patients-scope-own'));
    fireEvent.click(submit);

    const result = await screen.findByTestId('employee-result');
    const created = harness?.service.requestsTo('POST /v1/tenant/roles')[0]?.body as Record<string, unknown>;
    expect(created).toMatchObject({ name: 'Custom permissions', scope: 'member', patientScope: 'own' });
    expect([...(created.permissions as string[])].sort()).toEqual(['party:read', 'sync:read', 'sync:write']);
    expect(harness?.service.requestsTo('POST /v1/tenant/members/invite')[0]?.body).toEqual({ name: 'Lina', roleId: id(7) });
    expect(within(result).getByTestId('employee-result-code').textContent).toBe('1234 5678');
    fireEvent.click(within(result).getByTestId('employee-result-copy'));
    await waitFor(() => expect(screen.getByTestId('settings-status-clinic').textContent).toBe('Code copied'));
    expect(writeText).toHaveBeenCalledWith('12345678');
    // The form starts again and the new employee is listed.
    expect((screen.getByTestId('create-employee-name') as HTMLInputElement).value).toBe('');
    await within(screen.getByTestId('team-members')).findByText('Lina');
  });

  it('from the viewer template, and says when the name is taken', async () => {
    await renderTeam({
      'POST /v1/tenant/members/invite': () => json(409, { code: 'MEMBER_NAME_TAKEN', message: 'An active employee with this name already exists' }),
    });
    expect((screen.getByTestId('create-employee-template') as HTMLSelectElement).value).toBe(id(4));
    fireEvent.change(screen.getByTestId('create-employee-name'), { target: { value: 'Omar' } });
    fireEvent.click(screen.getByTestId('create-employee-submit'));
    await waitFor(() => expect(screen.getByTestId('settings-status-clinic').textContent).toBe('An active employee with this name already exists'));
    expect(harness?.service.requestsTo('POST /v1/tenant/roles')).toHaveLength(0);
    expect(screen.queryByTestId('employee-result')).toBeNull();
  });
});

describe('roles', () => {
  it('edits a member’s own role in the role sheet', async () => {
    await renderTeam({ 'PATCH /v1/tenant/roles/00000000-0000-4000-8000-000000000006': () => json(200, {}) });
    chooseAction(id(102), 'changeRole');
    const sheet = await screen.findByTestId('role-sheet');
    expect(within(sheet).getAllByRole('radio')[0]?.textContent).toContain('Custom permissions');
    expect(within(sheet).getByTestId('access-expenses-view').getAttribute('aria-checked')).toBe('true');
    fireEvent.click(within(sheet).getByTestId('access-expenses-edit'));
    fireEvent.click(within(sheet).getByTestId('role-sheet-save'));
    await waitFor(() => expect(screen.queryByTestId('role-sheet')).toBeNull());
    const patch = harness?.service.requestsTo('PATCH /v1/tenant/roles/00000000-0000-4000-8000-000000000006')[0]?.body as Record<string, unknown>;
    expect(patch.patientScope).toBe('all');
    expect(patch.permissions).toContain('expense:finalize');
    expect(harness?.service.requestsTo('PATCH /v1/tenant/members/00000000-0000-4000-8000-000000000102/role')).toHaveLength(0);
  });

  it('offers only the clinic’s own templates for editing, and says why a held one is not deleted', async () => {
    await renderTeam({
      'POST /v1/tenant/roles/00000000-0000-4000-8000-000000000005/archive': () => json(409, { code: 'ROLE_IN_USE', message: 'held' }),
      'POST /v1/tenant/roles': () => json(201, role(8, 'template-new', ['tenant:read'])),
    });
    const roles = within(screen.getByTestId('team-roles'));
    expect(roles.getAllByRole('listitem').map((item) => item.getAttribute('data-testid'))).toEqual([
      'team-role-manager',
      'team-role-viewer',
      'team-role-template-front',
    ]);
    expect(roles.getAllByTestId('role-edit')).toHaveLength(1);
    fireEvent.click(roles.getByTestId('role-delete'));
    await waitFor(() =>
      expect(screen.getByTestId('settings-status-clinic').textContent).toBe('This template is still given to a member. Give them another role before deleting it.'),
    );

    fireEvent.click(screen.getByTestId('roles-new-template'));
    const sheet = await screen.findByTestId('template-sheet');
    fireEvent.change(within(sheet).getByTestId('template-name'), { target: { value: 'Nurses' } });
    fireEvent.click(within(sheet).getByTestId('template-save'));
    expect(within(sheet).getByTestId('template-error').textContent).toBe('Grant at least one section as View or Edit');
    fireEvent.click(within(sheet).getByTestId('access-dashboard-view'));
    fireEvent.click(within(sheet).getByTestId('template-save'));
    await waitFor(() => expect(screen.getByTestId('settings-status-clinic').textContent).toBe('Template saved'));
    expect(harness?.service.requestsTo('POST /v1/tenant/roles')[0]?.body).toMatchObject({ name: 'Nurses', scope: 'template' });
  });
});
