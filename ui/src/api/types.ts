// Shapes of the backend's answers and event payloads as the page reads them.

export interface LauncherSettings {
  nickname: string;
  minMemory: number;
  maxMemory: number;
  showConsole: boolean;
  launchArgs: string;
  accessToken: string;
  clientToken: string;
  accountId: string;
  accountName: string;
}

export interface InstanceInfo {
  installed: boolean;
  path?: string;
}

export interface InstanceEntry {
  name: string;
  is_dir: boolean;
}

export interface ProgressStep {
  name: string;
  status: string;
  percent?: number | null;
}

export interface DownloadProgress {
  bytes: number;
  eta?: number | null;
  percent: number;
  speed?: number | null;
  steps?: ProgressStep[];
  total: number;
}

export interface LaunchProgress {
  message?: string;
  percent?: number;
  indeterminate?: boolean;
  steps?: ProgressStep[];
  speed?: number;
  eta?: number;
}

export interface LaunchParams {
  instanceId: string;
  username?: string;
  accessToken?: string;
  uuid?: string;
  minMemory?: number;
  maxMemory?: number;
  launchArgs?: string;
}

export interface LaunchResult {
  pid: number;
}

export interface AuthProfile {
  id: string;
  name: string;
}

export interface AuthResponse {
  accessToken: string;
  clientToken: string;
  selectedProfile?: AuthProfile | null;
  availableProfiles?: AuthProfile[] | null;
}

export interface PlayerTextures {
  skinUrl: string | null;
  capeUrl: string | null;
  skinModel: string | null;
}

export interface LinkItem {
  title: string;
  description?: string;
  date?: string;
  url: string;
}

export interface PackAssets {
  sidebar_icon?: string;
  background_banner?: string;
  main_logo?: string;
}

export interface PackRecord {
  id: string;
  name?: string;
  version: string;
  download_url?: string;
  modloader?: string;
  mc_version?: string;
  assets: PackAssets;
}

export interface RemoteConfig {
  launcher_name?: string;
  launcher_version?: string;
  launcher_download_url?: string;
  server_packs: PackRecord[];
  news?: LinkItem[];
  wiki?: LinkItem[];
}
