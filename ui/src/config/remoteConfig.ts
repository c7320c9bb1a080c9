// Reading the remote configuration document: its address, the launcher update offer and outdated packs.
import { shellConfigUrl } from '../api/launcherApi';
import type { PackRecord, RemoteConfig } from '../api/types';

export interface LauncherUpdateOffer {
  available: true;
  version: string;
  downloadUrl: string;
  currentVersion: string;
}

// The shell's address (QUARN_CONFIG_URL) wins over the one built into the page.
export function configBaseUrl(): string {
  return shellConfigUrl() ?? __QUARN_DEFAULT_CONFIG_URL__;
}

// A fresh query on every fetch keeps caches between us and the file host out of the way.
export function configUrl(now: number = Date.now()): string {
  return `${configBaseUrl()}?_t=${now}`;
}

// The document is taken only when it is an object that lists its packs.
export function hasPackList(doc: unknown): doc is RemoteConfig {
  return typeof doc === 'object' && doc !== null && (doc as RemoteConfig).server_packs != null;
}

// Any difference from the running version is an offer, an older announced version too.
export function launcherUpdateOffer(doc: RemoteConfig, runningVersion: string): LauncherUpdateOffer | null {
  const version = doc.launcher_version;
  const downloadUrl = doc.launcher_download_url;
  if (!version || !downloadUrl || version === runningVersion) return null;
  return { available: true, version, downloadUrl, currentVersion: runningVersion };
}

// An installed pack without a recorded version counts as outdated.
export function isOutdated(pack: PackRecord, installed: boolean, recordedVersion: string | null): boolean {
  return installed && recordedVersion !== pack.version;
}
