// The page's one gateway to the backend: a wrapper per command, a subscription per event, the window operations.
// Wrappers add nothing: the shell's promise comes back unchanged and failures reach the caller as the backend's text.
import { invoke, listen, type Unlisten } from './bridge';
import type {
  AuthResponse,
  DownloadProgress,
  InstanceEntry,
  InstanceInfo,
  LaunchParams,
  LaunchProgress,
  LaunchResult,
  LauncherSettings,
  PlayerTextures,
} from './types';

export const launcherApi = {
  fetchConfig: (url: string) => invoke<unknown>('fetch_config', { url }),
  downloadFile: (request: { url: string; destPath: string }) => invoke<string>('download_file', request),
  deleteFile: (path: string) => invoke<null>('delete_file', { path }),
  deleteInstance: (instanceId: string) => invoke<null>('delete_instance', { instanceId }),
  backupInstance: (instanceId: string) => invoke<number>('backup_instance', { instanceId }),
  listInstanceEntries: (instanceId: string) => invoke<InstanceEntry[]>('list_instance_entries', { instanceId }),
  backupSelected: (instanceId: string, items: string[]) => invoke<number>('backup_selected', { instanceId, items }),
  restoreBackup: (instanceId: string) => invoke<number>('restore_backup', { instanceId }),
  getInstalledVersion: (instanceId: string) => invoke<string | null>('get_installed_version', { instanceId }),
  setInstalledVersion: (instanceId: string, version: string) =>
    invoke<null>('set_installed_version', { instanceId, version }),
  extractZip: (request: { zipPath: string; instanceId: string }) => invoke<string>('extract_zip', request),
  getLauncherDir: () => invoke<string>('get_launcher_dir'),
  getLauncherVersion: () => invoke<string>('get_launcher_version'),
  installLauncherUpdate: (installerPath: string) => invoke<null>('install_launcher_update', { installerPath }),
  getInstanceInfo: (instanceId: string) => invoke<InstanceInfo>('get_instance_info', { instanceId }),
  loadSettings: () => invoke<LauncherSettings>('load_settings'),
  saveSettings: (settings: LauncherSettings) => invoke<null>('save_settings', { settings }),
  authenticate: (credentials: { username: string; password: string }) =>
    invoke<AuthResponse>('authenticate', credentials),
  refreshAccount: (tokens: { accessToken: string; clientToken: string }) =>
    invoke<AuthResponse>('refresh_account', tokens),
  uploadSkin: (request: { accessToken: string; uuid: string; model?: 'slim'; fileBytes: number[] }) =>
    invoke<null>('upload_skin', request),
  uploadCape: (request: { accessToken: string; uuid: string; fileBytes: number[] }) =>
    invoke<null>('upload_cape', request),
  fetchPlayerTextures: (uuid: string) => invoke<PlayerTextures>('fetch_player_textures', { uuid }),
  launchMinecraft: (params: LaunchParams) => invoke<LaunchResult>('launch_minecraft', { params }),
  openExternal: (url: string) => invoke<null>('open_external', { url }),
  openInstanceFolder: (instanceId: string) => invoke<null>('open_instance_folder', { instanceId }),
  openLauncherFolder: () => invoke<null>('open_launcher_folder'),

  onDownloadProgress: (handler: (progress: DownloadProgress) => void): Promise<Unlisten> =>
    listen('download-progress', handler),
  onLaunchProgress: (handler: (progress: LaunchProgress) => void): Promise<Unlisten> =>
    listen('launch-progress', handler),
  onMinecraftOutput: (handler: (line: string) => void): Promise<Unlisten> => listen('minecraft-output', handler),
  onMinecraftStarted: (handler: (pid: number) => void): Promise<Unlisten> => listen('minecraft-started', handler),
  onMinecraftExit: (handler: (code: number) => void): Promise<Unlisten> => listen('minecraft-exit', handler),
};

// The page's own window, named by the label the shell hands over; made once, without a backend call.
let windowLabel: string | undefined;
function label(): string {
  windowLabel ??= window.__QUARN_IPC__?.label ?? 'main';
  return windowLabel;
}

export const appWindow = {
  minimize: () => invoke<null>('plugin:window|minimize', { label: label() }),
  toggleMaximize: () => invoke<null>('plugin:window|toggle_maximize', { label: label() }),
  close: () => invoke<null>('plugin:window|close', { label: label() }),
};

export function shellConfigUrl(): string | undefined {
  return window.__QUARN_IPC__?.configUrl || undefined;
}
