import type { StateCreator } from 'zustand';
import type { LauncherState, UiSlice } from './types';

export const MAX_LOG_LINES = 500;

export const createUiSlice: StateCreator<LauncherState, [], [], UiSlice> = (set) => ({
  showSettings: false,
  showAccount: false,
  showCustomizeSkin: false,
  showConsoleOverlay: false,
  minecraftLogs: [],
  minecraftLogCount: 0,

  setShowSettings: (show) => set({ showSettings: show }),
  setShowAccount: (show) => set({ showAccount: show }),
  setShowCustomizeSkin: (show) => set({ showCustomizeSkin: show }),
  setShowConsoleOverlay: (show) => set({ showConsoleOverlay: show }),

  // A line repeating the last one returns the same state, so nobody redraws.
  addMinecraftLog: (line) =>
    set((s) => {
      const logs = s.minecraftLogs;
      if (logs.length > 0 && logs[logs.length - 1] === line) return s;
      const next = [...logs, line];
      return {
        minecraftLogs: next.length > MAX_LOG_LINES ? next.slice(next.length - MAX_LOG_LINES) : next,
        minecraftLogCount: s.minecraftLogCount + 1,
      };
    }),

  clearMinecraftLogs: () => set({ minecraftLogs: [], minecraftLogCount: 0 }),
});
