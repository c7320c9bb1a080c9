// The shell's bridge object, installed before the page's script runs. Only launcherApi uses it.

export type Unlisten = () => void;

export interface QuarnIpc {
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<Unlisten>;
  label: string;
  configUrl?: string;
}

declare global {
  interface Window {
    __QUARN_IPC__?: QuarnIpc;
  }
}

// Read at call time, so a bridge installed after this module loaded (tests) is still found.
export function ipc(): QuarnIpc {
  const bridge = window.__QUARN_IPC__;
  if (!bridge) throw new Error('launcher bridge is not available');
  return bridge;
}

// Drops keys whose value is undefined, as JSON serialisation would, so the sent object is exactly what goes out.
export function withoutUndefined(args: Record<string, unknown>): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(args)) if (value !== undefined) out[key] = value;
  return out;
}

export function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return ipc().invoke(cmd, withoutUndefined(args)) as Promise<T>;
}

export function listen<T>(event: string, handler: (payload: T) => void): Promise<Unlisten> {
  return ipc().listen(event, (payload) => handler(payload as T));
}
