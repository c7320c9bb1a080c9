import type { StateCreator } from 'zustand';
import { launcherApi } from '../../api/launcherApi';
import { configUrl, isOutdated, launcherUpdateOffer, readRemoteConfig } from '../../config/remoteConfig';
import type { DownloadProgress, LaunchProgress, PackRecord, RemoteConfig } from '../../api/types';
import { errorText } from '../../lib/errorText';
import type { LauncherState, PackState } from '../../store/types';
import { t } from '../../texts';

export type UpdateKind = 'clean' | 'auto' | 'selective';

// An action the player starts on a pack, kept in its state so that "ОШИБКА" can run it again (packActions.ts).
export type PackAction =
  | { kind: 'install' }
  | { kind: 'reinstall' }
  | { kind: 'delete' }
  | { kind: 'play' }
  | { kind: 'update'; update: UpdateKind; checkedNames: string[] };

export interface PacksSlice {
  config: RemoteConfig | null;
  packs: PackRecord[];
  selectedPackId: string | null;
  packStates: Record<string, PackState>;
  downloadingPackId: string | null;
  runningPackId: string | null;
  // The configuration fetch: under way, and whether the last one failed (no document, or none the page can read).
  configLoading: boolean;
  configError: string | null;
  selectPack: (id: string) => void;
  setPackState: (id: string, fields: PackState) => void;
  setDownloadProgress: (id: string, progress: DownloadProgress | PackState['progress']) => void;
  setLaunchProgress: (id: string, progress: LaunchProgress) => void;
  setDownloadingPackId: (id: string | null) => void;
  setRunningPackId: (id: string | null) => void;
  getSelectedPack: () => PackRecord | null;
  fetchConfig: () => Promise<void>;
}

// Merges fields over a pack's state; a field given as undefined is removed.
export function mergePackState(old: PackState | undefined, fields: PackState): PackState {
  const next: PackState = { status: 'not_installed', ...old, ...fields };
  for (const [key, value] of Object.entries(fields)) if (value === undefined) delete next[key as keyof PackState];
  return next;
}

export const createPacksSlice: StateCreator<LauncherState, [], [], PacksSlice> = (set, get) => ({
  config: null,
  packs: [],
  selectedPackId: null,
  packStates: {},
  downloadingPackId: null,
  runningPackId: null,
  configLoading: true,
  configError: null,

  selectPack: (id) => set({ selectedPackId: id }),

  setPackState: (id, fields) =>
    set((s) => ({ packStates: { ...s.packStates, [id]: mergePackState(s.packStates[id], fields) } })),

  setDownloadProgress: (id, progress) =>
    set((s) => ({ packStates: { ...s.packStates, [id]: { ...s.packStates[id], status: 'downloading', progress } } })),

  setLaunchProgress: (id, progress) =>
    set((s) => ({
      packStates: { ...s.packStates, [id]: { ...s.packStates[id], status: 'running', launchProgress: progress } },
    })),

  setDownloadingPackId: (id) => set({ downloadingPackId: id }),
  setRunningPackId: (id) => set({ runningPackId: id }),

  getSelectedPack: () => {
    const { packs, selectedPackId } = get();
    if (selectedPackId === null) return null;
    return packs.find((p) => p.id === selectedPackId) ?? null;
  },

  fetchConfig: async () => {
    set({ configLoading: true });
    let doc: RemoteConfig | null;
    let runningVersion: string;
    try {
      const served = await launcherApi.fetchConfig(configUrl());
      runningVersion = await launcherApi.getLauncherVersion();
      doc = readRemoteConfig(served);
    } catch (failure) {
      console.error('fetchConfig error:', failure);
      set({ configLoading: false, configError: errorText(failure) });
      return;
    }
    if (!doc) {
      set({ configLoading: false, configError: t.content.unreadableConfig });
      return;
    }
    try {
      const packs = doc.server_packs;
      // A reload keeps the offer as the first fetch left it: "Позже" holds for the rest of the run.
      const offer = get().config === null ? launcherUpdateOffer(doc, runningVersion) : get().launcherUpdate;
      set({ config: doc, packs, selectedPackId: packs[0]?.id || null, launcherUpdate: offer, configError: null });
      // One pack after another, each stored as soon as it is known, so the sidebar fills pack by pack.
      for (const pack of packs) {
        const info = await launcherApi.getInstanceInfo(pack.id);
        const recorded = info.installed ? await launcherApi.getInstalledVersion(pack.id) : null;
        const state: PackState = {
          status: info.installed ? 'installed' : 'not_installed',
          updateAvailable: isOutdated(pack, info.installed, recorded),
        };
        set((s) => ({ packStates: { ...s.packStates, [pack.id]: state } }));
      }
    } catch (failure) {
      // The packs are shown; one whose state could not be read counts as not installed.
      console.error('fetchConfig error:', failure);
    }
    set({ configLoading: false });
  },
});
