import type { StateCreator } from 'zustand';
import { launcherApi } from '../../api/launcherApi';
import { configUrl, isOutdated, launcherUpdateOffer, readRemoteConfig } from '../../config/remoteConfig';
import type { DownloadProgress, LaunchProgress, PackRecord, RemoteConfig } from '../../api/types';
import type { LauncherState, PackState } from '../../store/types';

export interface PacksSlice {
  config: RemoteConfig | null;
  packs: PackRecord[];
  selectedPackId: string | null;
  packStates: Record<string, PackState>;
  downloadingPackId: string | null;
  runningPackId: string | null;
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
    try {
      const served = await launcherApi.fetchConfig(configUrl());
      const runningVersion = await launcherApi.getLauncherVersion();
      const doc = readRemoteConfig(served);
      if (!doc) return;
      const packs = doc.server_packs;
      // A reload keeps the offer as the first fetch left it: "Позже" holds for the rest of the run.
      const offer = get().config === null ? launcherUpdateOffer(doc, runningVersion) : get().launcherUpdate;
      set({ config: doc, packs, selectedPackId: packs[0]?.id || null, launcherUpdate: offer });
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
      console.error('fetchConfig error:', failure);
    }
  },
});
