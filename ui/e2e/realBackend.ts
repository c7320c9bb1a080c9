// The page against the real backend: each page call goes to a quarn-ipc process (one JSON line per request),
// and its events come back into the page as the shell would deliver them.
import { spawn, type ChildProcessWithoutNullStreams } from 'node:child_process';
import { existsSync } from 'node:fs';
import { resolve } from 'node:path';
import { createInterface } from 'node:readline';
import type { Page } from 'playwright-core';
import { UI_DIR } from './harness';

export const QUARN_IPC = process.env.QUARN_IPC ?? resolve(UI_DIR, '../build/tools/quarn-ipc');
export const haveRealBackend = existsSync(QUARN_IPC);

export interface IpcHost {
  calls: Array<{ cmd: string; args: unknown }>;
  attach(page: Page, configUrl: string): Promise<void>;
  // Settles with the exit code once the host has ended (the application may end itself, as after an update).
  exited: Promise<number | null>;
  close(): Promise<void>;
}

export function startIpcHost(env: Record<string, string>): IpcHost {
  const child: ChildProcessWithoutNullStreams = spawn(QUARN_IPC, [], { env: { ...process.env, ...env }, stdio: 'pipe' });
  const pending = new Map<number, (answer: { ok?: unknown; err?: string; refused?: boolean }) => void>();
  let page: Page | null = null;
  let nextId = 1;
  const calls: IpcHost['calls'] = [];
  createInterface({ input: child.stdout }).on('line', (line) => {
    const message = JSON.parse(line);
    if ('event' in message) {
      void page?.evaluate(([e, p]) => (window as unknown as { __quarnEvent: (e: unknown, p: unknown) => void }).__quarnEvent(e, p), [message.event, message.payload]).catch(() => {});
    } else {
      pending.get(message.id)?.(message);
      pending.delete(message.id);
    }
  });
  child.stderr.on('data', () => {});
  // A host that ended itself must not take the test run down with a broken pipe.
  child.stdin.on('error', () => {});
  const exited = new Promise<number | null>((done) => child.once('exit', (code) => done(code)));

  return {
    calls,
    async attach(target, configUrl) {
      page = target;
      await target.exposeBinding('__quarnInvoke', (_source, cmd: string, argsText: string) => {
        const args = JSON.parse(argsText);
        calls.push({ cmd, args });
        // The window's own operations belong to the shell, which this host has not got.
        if (cmd.startsWith('plugin:window|')) return { ok: null };
        const id = nextId++;
        return new Promise((done) => {
          pending.set(id, done);
          child.stdin.write(`${JSON.stringify({ id, cmd, args })}\n`);
        });
      });
      await target.addInitScript((url) => {
        const w = window as unknown as Record<string, unknown>;
        const listeners = new Map<string, Set<(p: unknown) => void>>();
        w.__quarnEvent = (event: string, payload: unknown) => listeners.get(event)?.forEach((h) => h(payload));
        const invokeHost = w.__quarnInvoke as (cmd: string, args: string) => Promise<{ ok?: unknown; err?: string; refused?: boolean }>;
        // As the shell's bridge script: a refusal of the call's credentials is an Error of the text, marked.
        const failure = (a: { err?: string; refused?: boolean }) => (a.refused === true ? Object.assign(new Error(a.err), { refused: true }) : a.err);
        w.__QUARN_IPC__ = {
          label: 'main',
          configUrl: url,
          invoke: (cmd: string, args: unknown) =>
            invokeHost(cmd, JSON.stringify(args ?? {})).then((a) => ('err' in a ? Promise.reject(failure(a)) : a.ok)),
          listen: (event: string, handler: (p: unknown) => void) => {
            const set = listeners.get(event) ?? new Set();
            listeners.set(event, set);
            set.add(handler);
            return Promise.resolve(() => set.delete(handler));
          },
        };
      }, configUrl);
    },
    exited,
    close() {
      if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
      child.stdin.end(`${JSON.stringify({ exit: true })}\n`);
      setTimeout(() => child.kill('SIGKILL'), 5000).unref();
      return exited.then(() => {});
    },
  };
}

// The loopback stack of fake servers (tests/stack): remote configuration, a pack archive, the game and Forge
// mirror, a Java runtime and the authentication server. Started once per test file, ended with stop().
export const STACK_PATH = resolve(process.env.QUARN_BUILD_DIR ?? resolve(UI_DIR, '../build'), 'tests/quarn-test-stack');
export const haveStack = existsSync(STACK_PATH);

export interface Stack {
  env: Record<string, string>;
  configUrl: string;
  packId: string;
  account: { username: string; password: string; name: string };
  stop(): Promise<void>;
}

export async function startStack(args: string[] = []): Promise<Stack> {
  const child = spawn(STACK_PATH, args, { stdio: ['pipe', 'pipe', 'inherit'] });
  const first = await new Promise<string>((done, fail) => {
    createInterface({ input: child.stdout }).once('line', done);
    child.once('exit', (code) => fail(new Error(`quarn-test-stack exited with ${code}`)));
  });
  const info = JSON.parse(first) as { env: Record<string, string>; config_url: string; pack_id: string; account: Stack['account'] };
  return {
    env: info.env,
    configUrl: info.config_url,
    packId: info.pack_id,
    account: info.account,
    stop: () =>
      new Promise<void>((done) => {
        child.once('exit', () => done());
        child.stdin.end();
        setTimeout(() => child.kill('SIGKILL'), 5000).unref();
      }),
  };
}
