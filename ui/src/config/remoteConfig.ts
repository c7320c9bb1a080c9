// Reading the remote configuration document: its address, its records, the launcher update offer and outdated packs.
import { shellConfigUrl } from '../api/launcherApi';
import type { LinkItem, PackRecord, RemoteConfig } from '../api/types';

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

type Fields = Record<string, unknown>;

const text = (value: unknown): string | undefined => (typeof value === 'string' ? value : undefined);
const fields = (value: unknown): Fields | null =>
  typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Fields) : null;
const list = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);

// A record without a text id cannot be selected, installed or named on disk, so it is left out.
function readPack(value: unknown): PackRecord | null {
  const pack = fields(value);
  if (!pack || typeof pack.id !== 'string') return null;
  const assets = fields(pack.assets) ?? {};
  return {
    id: pack.id,
    name: text(pack.name),
    version: text(pack.version) ?? '',
    download_url: text(pack.download_url),
    modloader: text(pack.modloader),
    mc_version: text(pack.mc_version),
    assets: {
      sidebar_icon: text(assets.sidebar_icon),
      background_banner: text(assets.background_banner),
      main_logo: text(assets.main_logo),
    },
  };
}

function readLinks(value: unknown): LinkItem[] | undefined {
  if (!Array.isArray(value)) return undefined;
  return value.flatMap((entry) => {
    const item = fields(entry);
    if (!item) return [];
    return [{ title: text(item.title) ?? '', description: text(item.description), date: text(item.date), url: text(item.url) ?? '' }];
  });
}

// A served document may hold any JSON. The document counts only when it is an object that names its pack list;
// inside it every key the page reads is taken with the type it expects, else as missing, so a damaged record
// shows what it can (no image, empty lists) instead of breaking the window.
export function readRemoteConfig(doc: unknown): RemoteConfig | null {
  const top = fields(doc);
  if (!top || top.server_packs == null) return null;
  return {
    ...top,
    launcher_name: text(top.launcher_name),
    launcher_version: text(top.launcher_version),
    launcher_download_url: text(top.launcher_download_url),
    server_packs: list(top.server_packs).flatMap((entry) => readPack(entry) ?? []),
    news: readLinks(top.news),
    wiki: readLinks(top.wiki),
  };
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
