// The built page against the real backend: quarn-ipc runs the real dispatcher and command bodies, and this
// bridge gives the page the same window.__QUARN_IPC__ the window shell gives it. Window operations have no
// window here; they are recorded and answered with null.
import { spawn, type ChildProcessWithoutNullStreams } from 'node:child_process';
import { existsSync } from 'node:fs';
import { resolve } from 'node:path';
import { createInterface } from 'node:readline';
import type { Page } from 'playwright-core';
import type { Browser } from './harness';
import { UI_DIR } from './harness';

export const BUILD_DIR = resolve(process.env.QUARN_BUILD_DIR ?? resolve(UI_DIR, '../build'));
export const IPC_PATH = resolve(BUILD_DIR, 'tools/quarn-ipc');
export const STACK_PATH = resolve(BUILD_DIR, 'tests/quarn-test-stack');

export function haveRealBackend(): boolean {
  return existsSync(IPC_PATH);
}

export interface BackendLine {
  id?: number;
  ok?: unknown;
  err?: string;
  event?: string;
  payload?: unknown;
}

export interface RealBackend {
  page: Page;
  // Every command the page sent, in order, and every line the backend wrote.
  calls: Array<{ cmd: string; args: Record<string, unknown> }>;
  lines: BackendLine[];
  events(name: string): unknown[];
  waitForEvent(name: string, count?: number, timeoutMs?: number): Promise<void>;
  stop(): Promise<void>;
}

export async function openRealPage(
  browser: Browser,
  origin: string,
  options: { env: Record<string, string>; configUrl: string },
): Promise<RealBackend> {
  const child: ChildProcessWithoutNullStreams = spawn(IPC_PATH, [], {
    env: { ...process.env, ...options.env },
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  child.stderr.on('data', () => {});
  const pending = new Map<number, (line: BackendLine) => void>();
  const calls: RealBackend['calls'] = [];
  const lines: BackendLine[] = [];
  const waiters: Array<() => void> = [];
  let nextId = 1;

  const page = await browser.context.newPage();
  createInterface({ input: child.stdout }).on('line', (text) => {
    const line = JSON.parse(text) as BackendLine;
    lines.push(line);
    if (line.id !== undefined) {
      pending.get(line.id)?.(line);
      pending.delete(line.id);
    } else if (line.event !== undefined) {
      page.evaluate(([e, p]) => (window as unknown as { __quarnDeliver: (e: string, p: unknown) => void }).__quarnDeliver(e as string, p), [line.event, line.payload]).catch(() => {});
    }
    for (const wake of waiters.splice(0)) wake();
  });

  await page.exposeBinding('__quarnIpcInvoke', async (_source, cmd: string, args: Record<string, unknown>) => {
    calls.push({ cmd, args });
    if (cmd.startsWith('plugin:window|')) return { ok: null };
    const id = nextId++;
    return new Promise<BackendLine>((answer) => {
      pending.set(id, answer);
      child.stdin.write(`${JSON.stringify({ id, cmd, args })}\n`);
    });
  });
  await page.addInitScript((configUrl) => {
    const listeners = new Map<string, Set<(payload: unknown) => void>>();
    const w = window as unknown as Record<string, unknown>;
    w.__quarnDeliver = (event: string, payload: unknown) => {
      for (const handler of listeners.get(event) ?? []) handler(payload);
    };
    const call = w.__quarnIpcInvoke as (cmd: string, args: unknown) => Promise<{ ok?: unknown; err?: string }>;
    w.__QUARN_IPC__ = {
      label: 'main',
      configUrl,
      invoke: (cmd: string, args: unknown) => call(cmd, args).then((r) => ('err' in r ? Promise.reject(r.err) : r.ok)),
      listen: async (event: string, handler: (payload: unknown) => void) => {
        if (!listeners.has(event)) listeners.set(event, new Set());
        listeners.get(event)!.add(handler);
        return () => listeners.get(event)!.delete(handler);
      },
    };
  }, options.configUrl);
  await page.goto(`${origin}/`);

  const events = (name: string) => lines.filter((l) => l.event === name).map((l) => l.payload);
  return {
    page,
    calls,
    lines,
    events,
    async waitForEvent(name, count = 1, timeoutMs = 60_000) {
      const deadline = Date.now() + timeoutMs;
      while (events(name).length < count) {
        if (Date.now() > deadline) throw new Error(`event ${name} did not arrive ${count} time(s)`);
        await new Promise<void>((wake) => {
          waiters.push(wake);
          setTimeout(wake, 200);
        });
      }
    },
    async stop() {
      await page.close().catch(() => {});
      child.stdin.end();
      await new Promise<void>((done) => {
        const timer = setTimeout(() => {
          child.kill('SIGKILL');
          done();
        }, 5_000);
        child.on('exit', () => {
          clearTimeout(timer);
          done();
        });
      });
    },
  };
}

// The loopback stack of fake servers (configuration host, pack archives, game mirror, Java runtime, Forge
// maven, authentication server): started once per test file, ended with stop().
export interface Stack {
  env: Record<string, string>;
  configUrl: string;
  account: { username: string; password: string };
  stop(): Promise<void>;
}

export async function startStack(args: string[] = []): Promise<Stack> {
  const child = spawn(STACK_PATH, args, { stdio: ['pipe', 'pipe', 'inherit'] });
  const first = await new Promise<string>((done, fail) => {
    const lines = createInterface({ input: child.stdout });
    lines.once('line', done);
    child.once('exit', (code) => fail(new Error(`quarn-test-stack exited with ${code}`)));
  });
  const info = JSON.parse(first) as { env: Record<string, string>; config_url: string; account: Stack['account'] };
  return {
    env: info.env,
    configUrl: info.config_url,
    account: info.account,
    async stop() {
      child.stdin.end();
      await new Promise<void>((done) => {
        const timer = setTimeout(() => {
          child.kill('SIGKILL');
          done();
        }, 5_000);
        child.on('exit', () => {
          clearTimeout(timer);
          done();
        });
      });
    },
  };
}
