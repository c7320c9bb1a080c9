import type { DownloadProgress, LaunchProgress, LauncherSettings } from '../api/types';
import type { AccountSlice } from '../features/account/accountSlice';
import type { LauncherUpdateSlice } from '../features/launcherUpdate/updateSlice';
import type { PackAction, PacksSlice } from '../features/packs/packsSlice';

export type PackStatus = 'not_installed' | 'downloading' | 'installed' | 'running' | 'error';

export interface PackState {
  status?: PackStatus;
  progress?: Partial<DownloadProgress>;
  // The backend's last "launch-progress", or one the page makes itself (a start or an update step: a message
  // and the spinning flag only).
  launchProgress?: LaunchProgress;
  updateAvailable?: boolean;
  error?: string;
  // The action the player last started on the pack: what "ОШИБКА" runs again.
  action?: PackAction;
}

export interface Account {
  name: string;
  id: string;
  accessToken: string;
  clientToken: string;
}

export const defaultSettings = {
  nickname: 'Player',
  minMemory: 1024,
  maxMemory: 4096,
  showConsole: false,
  launchArgs: '',
};

export type Settings = typeof defaultSettings & Partial<LauncherSettings>;

export interface UiSlice {
  showSettings: boolean;
  showAccount: boolean;
  showCustomizeSkin: boolean;
  showConsoleOverlay: boolean;
  minecraftLogs: string[];
  setShowSettings: (show: boolean) => void;
  setShowAccount: (show: boolean) => void;
  setShowCustomizeSkin: (show: boolean) => void;
  setShowConsoleOverlay: (show: boolean) => void;
  addMinecraftLog: (line: string) => void;
  // Several lines in one update, as if added one by one.
  addMinecraftLogs: (lines: readonly string[]) => void;
  clearMinecraftLogs: () => void;
}

export type LauncherState = PacksSlice & LauncherUpdateSlice & AccountSlice & UiSlice;
