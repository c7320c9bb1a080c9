import type { StateCreator } from 'zustand';
import type { LauncherUpdateOffer } from '../../config/remoteConfig';
import type { LauncherState } from '../../store/types';

// The offer the configuration made, and the state of the attempt to take it.
export interface LauncherUpdateSlice {
  launcherUpdate: LauncherUpdateOffer | null;
  updateBusy: boolean;
  updateError: string | null;
  updatePercent: number;
  // True while the installer downloads: download events no pack claims are then the installer's.
  updateDownloading: boolean;
  setLauncherUpdate: (offer: LauncherUpdateOffer | null) => void;
}

export const createLauncherUpdateSlice: StateCreator<LauncherState, [], [], LauncherUpdateSlice> = (set) => ({
  launcherUpdate: null,
  updateBusy: false,
  updateError: null,
  updatePercent: 0,
  updateDownloading: false,
  setLauncherUpdate: (offer) => set({ launcherUpdate: offer }),
});
