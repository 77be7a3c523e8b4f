// A loopback HTTP proxy that injects faults between a client and the clinic service, driven by a seed:
// it resets connections before a request reaches the service, drops the answer after the service
// committed, delays, and answers 5xx before or after forwarding. The same seed makes the same choices
// for the same sequence of requests.
import http from 'node:http';
import net from 'node:net';

/** A small seeded generator (mulberry32): uniform in [0, 1). */
export function seededRandom(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export const FAULT_KINDS = ['pass', 'reset-before', 'drop-after-commit', 'delay', '5xx-before', '5xx-after'];

const DEFAULT_WEIGHTS = { pass: 50, 'reset-before': 10, 'drop-after-commit': 15, delay: 10, '5xx-before': 7, '5xx-after': 8 };

function chooser(random, weights) {
  const entries = Object.entries(weights).filter(([, weight]) => weight > 0);
  const total = entries.reduce((sum, [, weight]) => sum + weight, 0);
  return () => {
    let pick = random() * total;
    for (const [kind, weight] of entries) {
      pick -= weight;
      if (pick < 0) return kind;
    }
    return entries[entries.length - 1][0];
  };
}

function readBody(stream) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    stream.on('data', (chunk) => chunks.push(chunk));
    stream.on('end', () => resolve(Buffer.concat(chunks)));
    stream.on('error', reject);
  });
}

function forward(target, request, body) {
  return new Promise((resolve, reject) => {
    const upstream = http.request(
      new URL(request.url, target),
      { method: request.method, headers: { ...request.headers, host: new URL(target).host }, agent: false },
      async (response) => {
        try {
          resolve({ status: response.statusCode ?? 502, headers: response.headers, body: await readBody(response) });
        } catch (error) {
          reject(error);
        }
      },
    );
    upstream.on('error', reject);
    upstream.end(body);
  });
}

/**
 * Starts the proxy on a free loopback port. Options: target (the service origin), seed, weights (by
 * fault kind), faultRoutes (a predicate on the request path; other requests always pass).
 */
export async function startFaultProxy({ target, seed, weights = DEFAULT_WEIGHTS, faultRoutes = () => true }) {
  const random = seededRandom(seed);
  const choose = chooser(random, weights);
  const counts = Object.fromEntries(FAULT_KINDS.map((kind) => [kind, 0]));
  let enabled = true;

  const server = http.createServer(async (request, response) => {
    const body = await readBody(request);
    const kind = enabled && faultRoutes(request.url ?? '') ? choose() : 'pass';
    counts[kind] += 1;
    try {
      if (kind === 'reset-before') return void request.socket.destroy();
      if (kind === '5xx-before') return void response.writeHead(503, { 'content-type': 'application/json' }).end('{"code":"INJECTED_FAULT"}');
      if (kind === 'delay') await new Promise((resolve) => setTimeout(resolve, Math.floor(random() * 40)));
      const answer = await forward(target, request, body);
      if (kind === 'drop-after-commit') return void request.socket.destroy();
      if (kind === '5xx-after') return void response.writeHead(502, { 'content-type': 'application/json' }).end('{"code":"INJECTED_FAULT"}');
      const headers = { ...answer.headers };
      delete headers['transfer-encoding'];
      delete headers.connection;
      headers['content-length'] = String(answer.body.length);
      response.writeHead(answer.status, headers).end(answer.body);
    } catch {
      request.socket.destroy();
    }
  });
  // WebSocket upgrades (the realtime channel) are tunnelled untouched: faults apply to plain requests.
  server.on('upgrade', (request, socket, head) => {
    const { hostname, port } = new URL(target);
    const upstream = net.connect(Number(port), hostname, () => {
      const lines = [`${request.method} ${request.url} HTTP/${request.httpVersion}`];
      for (let i = 0; i < request.rawHeaders.length; i += 2) lines.push(`${request.rawHeaders[i]}: ${request.rawHeaders[i + 1]}`);
      upstream.write(`${lines.join('\r\n')}\r\n\r\n`);
      if (head.length > 0) upstream.write(head);
      upstream.pipe(socket);
      socket.pipe(upstream);
    });
    const end = () => {
      upstream.destroy();
      socket.destroy();
    };
    upstream.on('error', end);
    socket.on('error', end);
    upstream.on('close', end);
    socket.on('close', end);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    origin: `http://127.0.0.1:${port}`,
    counts,
    /** Faults on or off; off, every request passes untouched. */
    setFaults(value) {
      enabled = value;
    },
    close() {
      server.closeAllConnections?.();
      return new Promise((resolve) => server.close(() => resolve()));
    },
  };
}
