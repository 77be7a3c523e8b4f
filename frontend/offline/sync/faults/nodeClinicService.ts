/**
 * Starts the reference clinic service with its demo clinic on a temporary SQLite file (fault runs,
 * benchmarks), without the demo's records (patients), so the runs see only the rows they make.
 */
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

export interface RunningClinicService {
  apiBase: string;
  owner: { email: string; password: string };
  stop(): Promise<void>;
}

export function serviceBinaryPath(): string | null {
  return process.env.N6_SERVICE_BINARY ?? null;
}

export async function startClinicService(binary: string): Promise<RunningClinicService> {
  const dir = mkdtempSync(path.join(tmpdir(), 'n6-sync-faults-'));
  const child: ChildProcess = spawn(binary, ['--listen', '127.0.0.1:0', '--db', path.join(dir, 'clinic.db'), '--seed', 'demo', '--demo-records', 'none'], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  const exited = new Promise<void>((resolve) => child.once('exit', () => resolve()));
  child.stdout?.on('data', (data) => (output += String(data)));
  child.stderr?.on('data', (data) => (output += String(data)));
  const listening = await new Promise<RegExpMatchArray>((resolve, reject) => {
    const check = () => {
      const match = output.match(/^listening on (http:\/\/\S+)$/m);
      const owner = output.match(/^demo owner: (\S+) (\S+)$/m);
      if (match && owner) {
        clearInterval(timer);
        resolve(match);
      }
    };
    const timer = setInterval(check, 20);
    void exited.then(() => {
      clearInterval(timer);
      reject(new Error(`the clinic service stopped: ${output}`));
    });
  });
  const owner = output.match(/^demo owner: (\S+) (\S+)$/m)!;
  return {
    apiBase: `${listening[1]}/api`,
    owner: { email: owner[1]!, password: owner[2]! },
    async stop() {
      child.kill('SIGTERM');
      await exited;
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
