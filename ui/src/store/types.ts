import type { DownloadProgress, LaunchProgress, LauncherSettings, PackRecord, RemoteConfig } from '../api/types';
import type { LauncherUpdateOffer } from '../config/remoteConfig';

export type PackStatus = 'not_installed' | 'downloading' | 'installed' | 'running' | 'error';

// A progress the page makes itself (a start or an update step) has only a message and the spinning flag.
export type PackLaunchProgress = LaunchProgress;

export interface PackState {
  status?: PackStatus;
  progress?: Partial<DownloadProgress>;
  launchProgress?: PackLaunchProgress;
  updateAvailable?: boolean;
  error?: string;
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

export interface PacksSlice {
  config: RemoteConfig | null;
  packs: PackRecord[];
  selectedPackId: string | null;
  packStates: Record<string, PackState>;
  downloadingPackId: string | null;
  runningPackId: string | null;
  launcherUpdate: LauncherUpdateOffer | null;
  selectPack: (id: string) => void;
  setPackState: (id: string, fields: PackState) => void;
  setDownloadProgress: (id: string, progress: DownloadProgress | PackState['progress']) => void;
  setLaunchProgress: (id: string, progress: LaunchProgress) => void;
  setDownloadingPackId: (id: string | null) => void;
  setRunningPackId: (id: string | null) => void;
  getSelectedPack: () => PackRecord | null;
  setLauncherUpdate: (offer: LauncherUpdateOffer | null) => void;
  fetchConfig: () => Promise<void>;
}

export interface AccountSlice {
  settings: Settings;
  account: Account | null;
  loggingIn: boolean;
  authError: string | null;
  loadSettings: () => Promise<void>;
  saveSettings: (settings: Settings) => Promise<void>;
  login: (username: string, password: string) => Promise<boolean>;
  logout: () => Promise<void>;
  refreshAccount: () => Promise<void>;
}

export interface UiSlice {
  showSettings: boolean;
  showAccount: boolean;
  showCustomizeSkin: boolean;
  showConsoleOverlay: boolean;
  minecraftLogs: string[];
  // Lines appended since the last clear; gives each kept line a stable number for drawing.
  minecraftLogCount: number;
  setShowSettings: (show: boolean) => void;
  setShowAccount: (show: boolean) => void;
  setShowCustomizeSkin: (show: boolean) => void;
  setShowConsoleOverlay: (show: boolean) => void;
  addMinecraftLog: (line: string) => void;
  clearMinecraftLogs: () => void;
}

export type LauncherState = PacksSlice & AccountSlice & UiSlice;
