// Carries the WebDriver's connection to the host's inspector server across network namespaces
// through a Unix socket (the file system is shared, the network is not).
//   node inspectorRelay.mjs listen-tcp PORT SOCKET   accept on 127.0.0.1:PORT, forward to SOCKET
//   node inspectorRelay.mjs listen-unix SOCKET PORT  accept on SOCKET, forward to 127.0.0.1:PORT
// Each side retries its outgoing connection for a while: the other end may still be starting.
import { createConnection, createServer } from 'node:net';
import { rmSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';

const [mode, first, second] = process.argv.slice(2);

// A relay lives as long as the process that started it (the launcher, or the host inside the namespace).
const parent = process.ppid;
setInterval(() => {
  if (process.ppid !== parent) process.exit(0);
}, 250);

async function connectWithRetry(target, timeoutMs = 20000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    try {
      return await new Promise((resolve, reject) => {
        const socket = createConnection(target);
        socket.once('connect', () => resolve(socket));
        socket.once('error', reject);
      });
    } catch (error) {
      if (Date.now() > deadline) throw error;
      await sleep(50);
    }
  }
}

function relayTo(target) {
  return async (incoming) => {
    incoming.pause();
    try {
      const outgoing = await connectWithRetry(target);
      incoming.pipe(outgoing).on('error', () => incoming.destroy());
      outgoing.pipe(incoming).on('error', () => outgoing.destroy());
      incoming.on('close', () => outgoing.destroy());
      outgoing.on('close', () => incoming.destroy());
      incoming.resume();
    } catch {
      incoming.destroy();
    }
  };
}

if (mode === 'listen-tcp') {
  createServer(relayTo({ path: second })).listen(Number(first), '127.0.0.1');
} else if (mode === 'listen-unix') {
  rmSync(first, { force: true });
  createServer(relayTo({ host: '127.0.0.1', port: Number(second) })).listen(first);
} else {
  console.error('usage: inspectorRelay.mjs listen-tcp PORT SOCKET | listen-unix SOCKET PORT');
  process.exit(2);
}
