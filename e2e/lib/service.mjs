// The reference clinic service for end-to-end tests: a real server on a temporary SQLite database.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { freePort, serviceBinary, stopProcess, waitFor } from './host.mjs';

/**
 * Starts the service with the demo clinic, without its demo records (patients), so a test sees only
 * the rows it makes; resolves to { origin, apiBase, owner, employeeCode, invitation, restart, stop }.
 * `extraArgs` are further service flags (e.g. a short cursor retention; `--demo-records all` brings
 * the records back, the later flag winning).
 */
export async function startDemoService({ extraArgs = [] } = {}) {
  const dir = mkdtempSync(path.join(tmpdir(), 'n6-e2e-service-'));
  const db = path.join(dir, 'clinic.db');
  const port = await freePort();
  const service = { dir, db, port, process: null, output: '' };

  async function launch() {
    const child = spawn(serviceBinary, ['--listen', `127.0.0.1:${port}`, '--db', db, '--seed', 'demo', '--demo-records', 'none', ...extraArgs], {
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    child.output = '';
    child.stdout.on('data', (d) => (child.output += d));
    child.stderr.on('data', (d) => (child.output += d));
    child.exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
    await waitFor(() => /^listening on /m.test(child.output), { what: 'the clinic service', timeoutMs: 20000 });
    service.process = child;
    const owner = child.output.match(/^demo owner: (\S+) (\S+)$/m);
    const code = child.output.match(/^demo employee code: (\d{8})$/m);
    const invitation = child.output.match(/^demo invitation token: (\S+)$/m);
    service.owner = owner && { email: owner[1], password: owner[2] };
    service.employeeCode = code?.[1];
    service.invitation = invitation?.[1];
  }

  await launch();
  service.origin = `http://127.0.0.1:${port}`;
  service.apiBase = `${service.origin}/api`;
  /** Stops and starts again on the same database and port (seeding again revokes the demo sessions). */
  service.restart = async () => {
    await stopProcess(service.process);
    await launch();
  };
  service.stop = async () => {
    await stopProcess(service.process);
    rmSync(dir, { recursive: true, force: true });
  };
  return service;
}

/** Signs in over HTTP as a plain client would; resolves to a caller for that session. */
export async function signInOverHttp(service, email, password) {
  const login = await fetch(`${service.apiBase}/v1/auth/login`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ email, password }),
  });
  if (!login.ok) throw new Error(`sign-in failed: ${login.status} ${await login.text()}`);
  const cookies = Object.fromEntries(
    login.headers.getSetCookie().map((line) => line.split(';')[0].split('=').map((part) => part.trim())),
  );
  const cookie = Object.entries(cookies).map(([name, value]) => `${name}=${value}`).join('; ');
  return async (method, route, { tenantId, body } = {}) => {
    const response = await fetch(`${service.apiBase}/v1${route}`, {
      method,
      headers: {
        cookie,
        'x-csrf-token': cookies.orvane_csrf ?? '',
        ...(tenantId ? { 'x-tenant-id': tenantId } : {}),
        ...(body ? { 'content-type': 'application/json' } : {}),
      },
      body: body ? JSON.stringify(body) : undefined,
    });
    const text = await response.text();
    if (!response.ok) throw new Error(`${method} ${route}: ${response.status} ${text}`);
    return text ? JSON.parse(text) : null;
  };
}
