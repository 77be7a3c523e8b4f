// Load on a running clinic service: many keep-alive connections asking what a busy clinic asks
// (patient list pages at any offset, searches, replica pulls), while a few probes ask
// /api/health/live at a steady pace, as a supervisor would. Prints one JSON line: per kind the
// answers, their statuses and latency percentiles.
//
//   node bench/service/load.mjs seed BASE PATIENTS          (pushes PATIENTS patients as the demo owner)
//   node bench/service/load.mjs run BASE SECONDS CONNECTIONS
// The demo owner's e-mail and password come from N6_OWNER_EMAIL and N6_OWNER_PASSWORD.
import http from 'node:http';

const [mode, base, first, second] = process.argv.slice(2);
const email = process.env.N6_OWNER_EMAIL;
const password = process.env.N6_OWNER_PASSWORD;
if (!mode || !base || !email || !password) {
  console.error('usage: N6_OWNER_EMAIL=… N6_OWNER_PASSWORD=… node load.mjs seed|run BASE …');
  process.exit(2);
}
const origin = new URL(base);
const agent = new http.Agent({ keepAlive: true, maxSockets: Infinity });

/** One request; resolves to { status, body } (the body parsed when it is JSON). */
function request(method, path, { headers = {}, body } = {}) {
  return new Promise((resolve, reject) => {
    const data = body === undefined ? undefined : JSON.stringify(body);
    const req = http.request(
      {
        host: origin.hostname,
        port: origin.port,
        method,
        path: `/api${path}`,
        agent,
        headers: { ...headers, ...(data ? { 'content-type': 'application/json', 'content-length': Buffer.byteLength(data) } : {}) },
      },
      (res) => {
        const chunks = [];
        res.on('data', (chunk) => chunks.push(chunk));
        res.on('end', () => {
          const text = Buffer.concat(chunks).toString('utf8');
          let parsed = null;
          try {
            parsed = text ? JSON.parse(text) : null;
          } catch {
            parsed = text;
          }
          resolve({ status: res.statusCode, headers: res.headers, body: parsed });
        });
        res.on('error', reject);
      },
    );
    req.on('error', reject);
    if (data) req.write(data);
    req.end();
  });
}

/** Signs the owner in; resolves to the headers of a caller in the dental clinic and its ids. */
async function signIn() {
  const login = await request('POST', '/v1/auth/login', { body: { email, password } });
  if (login.status !== 200) throw new Error(`sign-in failed: ${login.status} ${JSON.stringify(login.body)}`);
  const cookies = Object.fromEntries(
    (login.headers['set-cookie'] ?? []).map((line) => line.split(';')[0].split('=').map((part) => part.trim())),
  );
  const cookie = Object.entries(cookies).map(([name, value]) => `${name}=${value}`).join('; ');
  const plain = { cookie, 'x-csrf-token': cookies.orvane_csrf ?? '' };
  const memberships = (await request('GET', '/v1/auth/memberships', { headers: plain })).body.memberships;
  const tenantId = (memberships.find((m) => m.tenantDisplayName.includes('Dental')) ?? memberships[0]).tenantId;
  const headers = { ...plain, 'x-tenant-id': tenantId };
  const { userId } = (await request('GET', '/v1/auth/session', { headers: plain })).body;
  const branchId = (await request('GET', '/v1/tenant/branches?limit=1', { headers })).body.branches[0].id;
  const device = await request('POST', '/v1/tenant/sync/device', { headers, body: { label: 'Load bench', deviceId: crypto.randomUUID() } });
  const { deviceId } = device.body;
  const { lease } = (await request('POST', '/v1/tenant/sync/lease', { headers, body: { deviceId } })).body;
  return { headers, tenantId, userId, branchId, deviceId, lease };
}

const FAMILY = ['Haddad', 'Nasser', 'Yasin', 'Odeh', 'Khalil', 'Saleh'];
function patientOf(index) {
  const id = crypto.randomUUID();
  const name = index % 2 === 0 ? `مريض ${index}` : `Patient ${index} ${FAMILY[index % FAMILY.length]}`;
  return { id, partyId: id, name, phone: `0599${String(index).padStart(6, '0')}`, age: 20 + (index % 60) };
}

async function seed(count) {
  const caller = await signIn();
  let sequence = 0;
  const operation = (payload) => {
    const id = crypto.randomUUID();
    const at = new Date().toISOString();
    sequence += 1;
    return {
      operationId: id, tenantId: caller.tenantId, branchId: caller.branchId, userId: caller.userId, deviceId: caller.deviceId,
      sequenceNumber: sequence, kind: 'dental.patient.create', payloadVersion: 1, payload: { body: payload }, idempotencyKey: id,
      envelope: { policyLeaseId: caller.lease.policyLeaseId, configVersion: 1, rulesetVersion: 1, clientCreatedAt: at }, clientCreatedAt: at,
    };
  };
  for (let start = 0; start < count; start += 100) {
    const operations = [];
    for (let index = start; index < Math.min(count, start + 100); index += 1) operations.push(operation(patientOf(index)));
    const pushed = await request('POST', '/v1/tenant/sync/v2/push', { headers: caller.headers, body: { deviceId: caller.deviceId, operations } });
    const refused = pushed.status !== 200 ? [pushed.body] : (pushed.body.results ?? []).filter((r) => r.outcome !== 'accepted');
    if (refused.length) throw new Error(`push refused: ${JSON.stringify(refused[0])}`);
  }
  const listed = await request('GET', '/v1/tenant/dental/patients?limit=1', { headers: caller.headers });
  console.log(JSON.stringify({ seeded: count, total: listed.body.total }));
}

function percentile(sorted, p) {
  if (!sorted.length) return null;
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

async function run(seconds, connections) {
  const caller = await signIn();
  const { headers } = caller;
  const total = (await request('GET', '/v1/tenant/dental/patients?limit=1', { headers })).body.total;
  const status = (await request('GET', '/v1/tenant/sync/dental/status', { headers })).body;
  const latest = Number(status.latestEventId ?? 0);
  const searches = ['patient 1', 'مريض 2', 'haddad', '0599001', 'odeh', 'مريض 15', 'Patient 2'];

  const kinds = {
    list: () => {
      const offset = Math.floor(Math.random() * Math.max(1, total - 20));
      return request('GET', `/v1/tenant/dental/patients?offset=${offset}&limit=20`, { headers });
    },
    search: () => {
      const q = searches[Math.floor(Math.random() * searches.length)];
      return request('GET', `/v1/tenant/dental/patients?q=${encodeURIComponent(q)}&limit=20`, { headers });
    },
    pull: () => {
      const cursor = String(Math.max(0, latest - Math.floor(Math.random() * 200)));
      return request('POST', '/v1/tenant/sync/dental/pull', { headers, body: { deviceId: caller.deviceId, cursor, limit: 50 } });
    },
    live: () => request('GET', '/health/live'),
  };
  const mix = ['list', 'list', 'list', 'list', 'search', 'search', 'pull', 'pull'];
  const results = Object.fromEntries(Object.keys(kinds).map((kind) => [kind, { latencies: [], statuses: {} }]));
  const end = performance.now() + seconds * 1000;

  async function timed(kind) {
    const started = performance.now();
    let answer;
    try {
      answer = await kinds[kind]();
    } catch (error) {
      answer = { status: `error ${error.code ?? error.message}` };
    }
    const entry = results[kind];
    entry.latencies.push(performance.now() - started);
    entry.statuses[answer.status] = (entry.statuses[answer.status] ?? 0) + 1;
  }
  async function client() {
    while (performance.now() < end) await timed(mix[Math.floor(Math.random() * mix.length)]);
  }
  // Probes: each asks, waits for the answer, then pauses 50 ms.
  async function probe() {
    while (performance.now() < end) {
      await timed('live');
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }
  const started = performance.now();
  await Promise.all([...Array.from({ length: connections }, client), ...Array.from({ length: 4 }, probe)]);
  const elapsed = (performance.now() - started) / 1000;

  const summary = { patients: total, seconds: Number(elapsed.toFixed(1)), connections, kinds: {} };
  let answered = 0;
  for (const [kind, { latencies, statuses }] of Object.entries(results)) {
    latencies.sort((a, b) => a - b);
    if (kind !== 'live') answered += latencies.length;
    summary.kinds[kind] = {
      requests: latencies.length,
      statuses,
      p50_ms: Number((percentile(latencies, 50) ?? 0).toFixed(2)),
      p99_ms: Number((percentile(latencies, 99) ?? 0).toFixed(2)),
      max_ms: Number((latencies.at(-1) ?? 0).toFixed(2)),
    };
  }
  summary.requests_per_second = Number((answered / elapsed).toFixed(1));
  console.log(JSON.stringify(summary));
  agent.destroy();
}

if (mode === 'seed') await seed(Number(first ?? 30000));
else if (mode === 'run') await run(Number(first ?? 15), Number(second ?? 200));
else throw new Error(`unknown mode ${mode}`);
