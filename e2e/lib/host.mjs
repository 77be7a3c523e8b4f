// End-to-end harness: a virtual display (Xvfb), the real host binary with a fresh per-test profile
// (HOME and XDG folders), and WebKitGTK's WebDriver controlling its window.
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readlinkSync, rmSync, readFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';
import { Builder } from 'selenium-webdriver';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, '..', '..');
export const buildDir = process.env.N6_BUILD_DIR ?? path.join(repoRoot, 'build');
export const hostBinary = path.join(buildDir, 'host', 'n6-dental-desktop');
export const serviceBinary = path.join(buildDir, 'service', 'n6-clinic-service');
export const outDir = path.join(repoRoot, 'e2e', 'out');

export async function waitFor(check, { timeoutMs = 15000, intervalMs = 100, what = 'condition' } = {}) {
  const deadline = Date.now() + timeoutMs;
  let last;
  while (Date.now() < deadline) {
    try {
      last = await check();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    await sleep(intervalMs);
  }
  throw new Error(`timed out waiting for ${what}${last instanceof Error ? `: ${last.message}` : ''}`);
}

export async function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function track(child, name) {
  child.output = '';
  child.stdout?.on('data', (d) => (child.output += d));
  child.stderr?.on('data', (d) => (child.output += d));
  child.exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  child.label = name;
  return child;
}

async function stopProcess(child, timeoutMs = 5000) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  child.kill('SIGTERM');
  const done = await Promise.race([child.exited, sleep(timeoutMs).then(() => null)]);
  if (!done) {
    child.kill('SIGKILL');
    await child.exited;
  }
}

/** A virtual X display for the whole test file. */
export async function startDisplay() {
  let number = 99;
  while (existsSync(`/tmp/.X11-unix/X${number}`) || existsSync(`/tmp/.X${number}-lock`)) number += 1;
  const display = `:${number}`;
  const xvfb = track(spawn('Xvfb', [display, '-screen', '0', '1280x800x24', '-nolisten', 'tcp'], { stdio: 'pipe' }), 'Xvfb');
  await waitFor(() => existsSync(`/tmp/.X11-unix/X${number}`), { what: 'Xvfb', timeoutMs: 10000 });
  return { display, stop: () => stopProcess(xvfb) };
}

/** A fresh user profile: HOME and XDG folders in a temporary directory. */
export function makeProfile() {
  const root = mkdtempSync(path.join(tmpdir(), 'n6-e2e-'));
  const env = {
    HOME: root,
    XDG_DATA_HOME: path.join(root, 'data'),
    XDG_CONFIG_HOME: path.join(root, 'config'),
    XDG_CACHE_HOME: path.join(root, 'cache'),
  };
  return {
    root,
    env,
    dataDir: path.join(env.XDG_DATA_HOME, 'com.n6.dental.desktop'),
    // The host's helper processes (web content, network) may still be writing caches for a moment
    // after the host itself ended: wait until none runs with this profile, then remove it.
    remove: () => {
      const deadline = Date.now() + 15000;
      const pause = new Int32Array(new SharedArrayBuffer(4));
      while (processesWithHome(root).length > 0 && Date.now() < deadline) Atomics.wait(pause, 0, 0, 50);
      rmSync(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 50 });
    },
  };
}

/** Process ids of every process (host or its helpers) running with HOME at `root`. */
function processesWithHome(root, exe = null) {
  return readdirSync('/proc')
    .filter((entry) => /^\d+$/.test(entry))
    .filter((pid) => {
      try {
        if (exe && readlinkSync(`/proc/${pid}/exe`) !== exe) return false;
        return readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').includes(`HOME=${root}`);
      } catch {
        return false;
      }
    });
}

/** Environment for a host process: the caller's, less display and profile, plus ours. */
export function hostEnv(display, profile, extra = {}) {
  const env = { ...process.env, ...profile.env, DISPLAY: display, ...extra };
  delete env.WAYLAND_DISPLAY;
  delete env.DBUS_SESSION_BUS_ADDRESS;
  return env;
}

const ownNetworkLauncher = path.join(here, 'hostInOwnNetwork.sh');

/** Environment for hostInOwnNetwork.sh: the host binary, and the service port relayed in when there is one. */
function ownNetworkEnv(ownNetwork, profile) {
  const env = { N6_E2E_HOST_BINARY: hostBinary };
  if (ownNetwork.servicePort) {
    env.N6_E2E_SERVICE_PORT = String(ownNetwork.servicePort);
    env.N6_E2E_NETNS_PIDFILE = path.join(profile.root, 'netns.pid');
  }
  return env;
}

/** Takes the namespace's default route and the relay to the service away: the host is offline for real. */
async function cutNetwork(pidFile) {
  const namespacePid = readFileSync(pidFile, 'utf8').trim();
  const relayPid = readFileSync(`${pidFile}.relay`, 'utf8').trim();
  for (const command of [['ip', 'route', 'del', 'default'], ['ip', 'link', 'set', 'n6net', 'down']]) {
    execFileSync('nsenter', ['-t', namespacePid, '-n', ...command]);
  }
  process.kill(Number(relayPid), 'SIGTERM');
}

/**
 * Starts the host under WebDriver control. Returns { driver, quit } (and `cutNetwork` with a
 * relayed service). `extra` adds environment variables (N6_DESKTOP_API_ORIGIN, ...).
 * `ownNetwork` starts the host in a network namespace of its own: `{}` has no network at all (the
 * web view reports none, the service is unreachable); `{ servicePort }` has a default route and
 * the service's port relayed in until `cutNetwork()`.
 */
export async function launchHost({ display, profile, extra = {}, args = [], ownNetwork = null }) {
  const port = await freePort();
  const env = hostEnv(display, profile, ownNetwork ? { ...extra, ...ownNetworkEnv(ownNetwork, profile) } : extra);
  const driverProcess = track(
    spawn('WebKitWebDriver', [`--port=${port}`, '--replace-on-new-session'], { env, stdio: 'pipe' }),
    'WebKitWebDriver',
  );
  await waitFor(
    async () => {
      const response = await fetch(`http://127.0.0.1:${port}/status`);
      return response.ok;
    },
    { what: 'WebKitWebDriver', timeoutMs: 15000 },
  );
  const capabilities = {
    browserName: 'n6-dental-desktop',
    'webkitgtk:browserOptions': { binary: ownNetwork ? ownNetworkLauncher : hostBinary, args: ['--automation', ...args] },
  };
  let driver;
  try {
    driver = await new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities(capabilities).build();
  } catch (error) {
    await stopProcess(driverProcess);
    throw new Error(`could not start the host under WebDriver: ${error.message}\n${driverProcess.output}`);
  }
  return {
    driver,
    ...(ownNetwork?.servicePort ? { cutNetwork: () => cutNetwork(env.N6_E2E_NETNS_PIDFILE) } : {}),
    async quit() {
      try {
        await driver.quit();
      } catch {
        // the window may already be closed
      }
      await stopProcess(driverProcess);
    },
  };
}

/** Starts the host binary directly (no WebDriver). */
export function spawnHost({ display, profile, extra = {}, args = [] }) {
  return track(spawn(hostBinary, args, { env: hostEnv(display, profile, extra), stdio: 'pipe' }), 'host');
}

export { stopProcess };

/** Calls a host command from the page through the bridge; resolves to { ok, value } or { ok: false, error }. */
export async function invokeHost(driver, command, args = {}) {
  return driver.executeAsyncScript(
    `const [command, args, done] = arguments;
     window.__N6_HOST__.invoke(command, args).then(
       (value) => done({ ok: true, value }),
       (error) => done({ ok: false, error: String(error) }));`,
    command,
    args,
  );
}

/** Saves a screenshot of the whole window (after two animation frames). */
export async function screenshot(driver, name) {
  await driver.executeAsyncScript(
    'const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));',
  );
  const png = await driver.takeScreenshot();
  const { mkdirSync, writeFileSync } = await import('node:fs');
  mkdirSync(outDir, { recursive: true });
  const file = path.join(outDir, `${name}.png`);
  writeFileSync(file, Buffer.from(png, 'base64'));
  return file;
}

/** Process ids of host processes running with this profile. */
export function hostProcessesOf(profile) {
  return processesWithHome(profile.root, hostBinary);
}

export function readLog(profile) {
  const file = path.join(profile.dataDir, 'logs', 'desktop.log');
  return existsSync(file) ? readFileSync(file, 'utf8') : '';
}

/**
 * Registers before/after hooks that give the enclosing suite a display, a fresh profile and the
 * host under WebDriver. `options()` is read in `before` (so it can use values set up earlier).
 */
export function useHostForSuite(hooks, options = () => ({})) {
  const suite = {};
  hooks.before(async () => {
    suite.display = await startDisplay();
    suite.profile = makeProfile();
    suite.host = await launchHost({ display: suite.display.display, profile: suite.profile, ...options() });
  });
  hooks.after(async () => {
    await suite.host?.quit();
    await suite.display?.stop();
    suite.profile?.remove();
  });
  return suite;
}
