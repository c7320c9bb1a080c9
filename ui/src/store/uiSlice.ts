import type { StateCreator } from 'zustand';
import type { LauncherState, UiSlice } from './types';

export const MAX_LOG_LINES = 500;

// Appends in one update, line by line as if each came alone: a line repeating the one before it is dropped and only
// the newest lines are kept. Nothing added returns the same state, so nobody redraws.
function appendLogs(s: LauncherState, lines: readonly string[]): LauncherState | Partial<LauncherState> {
  const logs = s.minecraftLogs;
  let last = logs.length > 0 ? logs[logs.length - 1] : undefined;
  const added: string[] = [];
  for (const line of lines) {
    if (line === last) continue;
    added.push(line);
    last = line;
  }
  if (added.length === 0) return s;
  const kept = Math.max(0, MAX_LOG_LINES - added.length);
  const next = logs.slice(Math.max(0, logs.length - kept)).concat(added.slice(Math.max(0, added.length - MAX_LOG_LINES)));
  return { minecraftLogs: next };
}

export const createUiSlice: StateCreator<LauncherState, [], [], UiSlice> = (set) => ({
  showSettings: false,
  showAccount: false,
  showCustomizeSkin: false,
  showConsoleOverlay: false,
  minecraftLogs: [],

  setShowSettings: (show) => set({ showSettings: show }),
  setShowAccount: (show) => set({ showAccount: show }),
  setShowCustomizeSkin: (show) => set({ showCustomizeSkin: show }),
  setShowConsoleOverlay: (show) => set({ showConsoleOverlay: show }),

  addMinecraftLog: (line) => set((s) => appendLogs(s, [line])),
  addMinecraftLogs: (lines) => set((s) => appendLogs(s, lines)),

  clearMinecraftLogs: () => set({ minecraftLogs: [] }),
});
