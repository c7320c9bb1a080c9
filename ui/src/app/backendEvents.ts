// Routes the backend's five events into the store. Events name no pack: the store says which pack they belong to,
// read when each event arrives.
import { launcherApi } from '../api/launcherApi';
import type { Unlisten } from '../api/bridge';
import type { DownloadProgress, LaunchProgress } from '../api/types';
import { followInstallerDownload } from '../features/launcherUpdate/updateFlow';
import { MAX_LOG_LINES } from '../store/uiSlice';
import { useLauncherStore } from '../store/useLauncherStore';
import { forgetMeasurement, stallWatch } from './progressStall';
import { progressThrottle, type Measured, type ProgressKind } from './progressThrottle';

// Bytes arrived between two events of a kind (see progressStall).
type Moved<P> = (last: P, next: P) => boolean;

type Feed<P> = { receive: (progress: P) => boolean; stop: () => void };

// One kind of progress into the store: at most once a quarter second, and without its measurement once it stalls.
function progressFeed<P extends Measured>(kind: ProgressKind<P>, moved: Moved<P>): Feed<P> {
  const throttle = progressThrottle(kind);
  const stall = stallWatch(() => {
    throttle.flush();
    forgetMeasurement(kind);
  });
  let last: P | undefined;
  return {
    receive: (progress) => {
      if (!throttle.receive(progress)) return false;
      if (last === undefined || moved(last, progress)) stall.moved();
      last = progress;
      return true;
    },
    stop: () => {
      throttle.stop();
      stall.stop();
    },
  };
}

const downloadFeed = () =>
  progressFeed<DownloadProgress>(
    {
      packId: (s) => s.downloadingPackId,
      shown: (state) => (state?.status === 'downloading' ? (state.progress as DownloadProgress | undefined) : undefined),
      store: (id, progress) => useLauncherStore.getState().setDownloadProgress(id, progress),
    },
    (last, next) => last.bytes !== next.bytes,
  );

// A launch names no byte count. The backend measures one whenever bytes came in a sample and sends an event while
// bytes come, also between files: a measured speed is the sign that bytes moved.
const launchFeed = () =>
  progressFeed<LaunchProgress>(
    {
      packId: (s) => s.runningPackId,
      shown: (state) => (state?.status === 'running' ? state.launchProgress : undefined),
      store: (id, progress) => useLauncherStore.getState().setLaunchProgress(id, progress),
    },
    (_last, next) => next.speed != null,
  );

// A chatty game prints thousands of lines a second: they are gathered and go into the store together, at most once
// an animation frame, so the store and whoever draws it change once a frame instead of once a line. A timer stands in
// for the frame when none comes (a hidden window draws no frames), so lines still reach the store.
const kOutputFallbackMs = 100;

export function coalesceMinecraftOutput(): { add: (line: string) => void; flush: () => void } {
  // The store keeps the last MAX_LOG_LINES lines once consecutive repeats are gone, so the lines waiting for a frame
  // are kept the same way: a frame that gathers a hundred thousand lines holds at most 2 × MAX_LOG_LINES of them, and the
  // store ends up exactly as if it had been handed every one.
  let pending: string[] = [];
  let frame = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const flush = () => {
    cancelAnimationFrame(frame);
    clearTimeout(timer);
    frame = 0;
    timer = undefined;
    if (pending.length === 0) return;
    const lines = pending;
    pending = [];
    useLauncherStore.getState().addMinecraftLogs(lines);
  };
  return {
    add: (line) => {
      if (pending.length > 0 && pending[pending.length - 1] === line) return;
      pending.push(line);
      if (pending.length >= 2 * MAX_LOG_LINES) pending = pending.slice(MAX_LOG_LINES);
      if (timer !== undefined) return;
      frame = requestAnimationFrame(flush);
      timer = setTimeout(flush, kOutputFallbackMs);
    },
    flush,
  };
}

export function onMinecraftStarted(): void {
  const { settings, setShowConsoleOverlay } = useLauncherStore.getState();
  if (settings.showConsole) setShowConsoleOverlay(true);
}

export function onMinecraftExit(code: number): void {
  const { runningPackId, setRunningPackId, setPackState } = useLauncherStore.getState();
  if (!runningPackId) return;
  // Cleared first, so nothing that reacts to the new state still sees a running pack.
  setRunningPackId(null);
  if (code === 0) setPackState(runningPackId, { status: 'installed', launchProgress: undefined });
  else setPackState(runningPackId, { status: 'error', launchProgress: undefined, error: `Minecraft exit code ${code}` });
}

// Subscribes once per event, in a fixed order; the returned function ends every subscription, including ones
// whose registration is still on its way.
export function subscribeBackendEvents(): () => void {
  const output = coalesceMinecraftOutput();
  const downloads = downloadFeed();
  const launches = launchFeed();
  const subscriptions: Array<() => Promise<Unlisten>> = [
    // A pack download claims the event; otherwise it may belong to the launcher's installer.
    () =>
      launcherApi.onDownloadProgress((progress) => {
        if (!downloads.receive(progress)) followInstallerDownload(progress);
      }),
    () =>
      launcherApi.onLaunchProgress((progress) => {
        launches.receive(progress);
      }),
    () => launcherApi.onMinecraftOutput(output.add),
    () => launcherApi.onMinecraftStarted(onMinecraftStarted),
    () => launcherApi.onMinecraftExit(onMinecraftExit),
  ];
  const cleanups = subscriptions.map((subscribe) => {
    let cancelled = false;
    let unlisten: Unlisten | null = null;
    subscribe().then(
      (stop) => {
        if (cancelled) stop();
        else unlisten = stop;
      },
      (failure) => console.error('subscribe error:', failure),
    );
    return () => {
      cancelled = true;
      unlisten?.();
    };
  });
  return () => {
    cleanups.forEach((cleanup) => cleanup());
    downloads.stop();
    launches.stop();
    // Lines already received still reach the store.
    output.flush();
  };
}

// Configuration and settings load side by side; a restored account is refreshed once the settings are in.
export function startLauncher(): void {
  const store = useLauncherStore.getState();
  void store.fetchConfig();
  void store.loadSettings().then(() => {
    if (useLauncherStore.getState().account) void useLauncherStore.getState().refreshAccount();
  });
}
