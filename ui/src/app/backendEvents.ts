// Routes the backend's five events into the store. Events name no pack: the store says which pack they belong to,
// read when each event arrives.
import { launcherApi } from '../api/launcherApi';
import type { Unlisten } from '../api/bridge';
import type { DownloadProgress, LaunchProgress } from '../api/types';
import { followInstallerDownload } from '../features/launcherUpdate/updateFlow';
import { keepLastMeasurement } from '../features/packs/lastMeasurement';
import { MAX_LOG_LINES } from '../store/uiSlice';
import { useLauncherStore } from '../store/useLauncherStore';

// A pack download claims the event; otherwise it may belong to the launcher's installer.
export function onDownloadProgress(progress: DownloadProgress): void {
  const { downloadingPackId, setDownloadProgress, packStates } = useLauncherStore.getState();
  if (!downloadingPackId) {
    followInstallerDownload(progress);
    return;
  }
  const shown = packStates[downloadingPackId];
  setDownloadProgress(downloadingPackId, keepLastMeasurement(shown?.status === 'downloading' ? shown.progress : undefined, progress));
}

export function onLaunchProgress(progress: LaunchProgress): void {
  const { runningPackId, setLaunchProgress, packStates } = useLauncherStore.getState();
  if (!runningPackId) return;
  const shown = packStates[runningPackId];
  setLaunchProgress(runningPackId, keepLastMeasurement(shown?.status === 'running' ? shown.launchProgress : undefined, progress));
}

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
  const subscriptions: Array<() => Promise<Unlisten>> = [
    () => launcherApi.onDownloadProgress(onDownloadProgress),
    () => launcherApi.onLaunchProgress(onLaunchProgress),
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
