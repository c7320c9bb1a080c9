// A thin stand-in for the shell's bridge: per-command handlers, a record of calls, and an event emitter.
// It holds no launcher logic; each test says what the backend answers.

// A failure as the bridge rejects it when the server refused the call's credentials: an Error of the text,
// marked refused.
export function refusal(text: string): Error {
  return Object.assign(new Error(text), { refused: true });
}

export type Handler = (args: Record<string, unknown>, fake: FakeBackend) => unknown;

export interface RecordedCall {
  cmd: string;
  args: Record<string, unknown>;
}

export interface FakeBackend {
  ipc: {
    invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
    listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
    label: string;
    configUrl?: string;
  };
  calls: RecordedCall[];
  handle(cmd: string, handler: Handler): void;
  // Answers cmd from a list, one answer per call, the last repeated; an answer that is an Error-like
  // {reject: text} rejects with the text.
  sequence(cmd: string, answers: unknown[]): void;
  // The next `times` calls of cmd reject with the text; the calls after them get the handler cmd had.
  failNext(cmd: string, text: string, times?: number): void;
  emit(event: string, payload: unknown): void;
  listenerCount(event: string): number;
  // A promise a handler can return; the test settles it later with release or refuse.
  hold(name: string): Promise<unknown>;
  release(name: string, value?: unknown): void;
  // Rejects the held promise with the failure (a text, or a refusal).
  refuse(name: string, failure: unknown): void;
  commands(): string[];
}

const WINDOW_COMMANDS = ['minimize', 'toggle_maximize', 'close', 'start_dragging', 'internal_toggle_maximize'];

export function createFakeBackend(options: { configUrl?: string } = {}): FakeBackend {
  const handlers = new Map<string, Handler>();
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const held = new Map<string, { resolve: (v: unknown) => void; reject: (e: unknown) => void }>();
  for (const name of WINDOW_COMMANDS) handlers.set(`plugin:window|${name}`, () => null);

  const fake: FakeBackend = {
    calls: [],
    ipc: {
      label: 'main',
      configUrl: options.configUrl,
      invoke(cmd, args) {
        // The real bridge sends JSON: undefined keys vanish and the handler sees a copy.
        const sent = JSON.parse(JSON.stringify(args ?? {})) as Record<string, unknown>;
        fake.calls.push({ cmd, args: sent });
        const handler = handlers.get(cmd);
        if (!handler) return Promise.reject(`Command ${cmd} not found`);
        try {
          return Promise.resolve(handler(sent, fake)).then((value) => (value === undefined ? null : value));
        } catch (failure) {
          return Promise.reject(failure);
        }
      },
      listen(event, handler) {
        const set = listeners.get(event) ?? new Set();
        listeners.set(event, set);
        set.add(handler);
        return Promise.resolve(() => {
          set.delete(handler);
        });
      },
    },
    handle(cmd, handler) {
      handlers.set(cmd, handler);
    },
    sequence(cmd, answers) {
      let i = 0;
      handlers.set(cmd, () => {
        const answer = answers[Math.min(i, answers.length - 1)];
        i += 1;
        if (answer && typeof answer === 'object' && 'reject' in (answer as object)) throw (answer as { reject: string }).reject;
        return answer;
      });
    },
    failNext(cmd, text, times = 1) {
      const handler = handlers.get(cmd);
      let left = times;
      handlers.set(cmd, (args, f) => {
        if (left > 0) {
          left -= 1;
          throw text;
        }
        if (!handler) throw `Command ${cmd} not found`;
        return handler(args, f);
      });
    },
    emit(event, payload) {
      for (const handler of [...(listeners.get(event) ?? [])]) handler(JSON.parse(JSON.stringify(payload)));
    },
    listenerCount(event) {
      return listeners.get(event)?.size ?? 0;
    },
    hold(name) {
      return new Promise((resolve, reject) => held.set(name, { resolve, reject }));
    },
    release(name, value = null) {
      held.get(name)?.resolve(value);
      held.delete(name);
    },
    refuse(name, failure) {
      held.get(name)?.reject(failure);
      held.delete(name);
    },
    commands() {
      return fake.calls.map((c) => c.cmd);
    },
  };
  return fake;
}
