import { create } from 'zustand';
import { createAccountSlice } from '../features/account/accountSlice';
import { createLauncherUpdateSlice } from '../features/launcherUpdate/updateSlice';
import { createPacksSlice } from '../features/packs/packsSlice';
import type { LauncherState } from './types';
import { createUiSlice } from './uiSlice';

export const useLauncherStore = create<LauncherState>()((...a) => ({
  ...createPacksSlice(...a),
  ...createLauncherUpdateSlice(...a),
  ...createAccountSlice(...a),
  ...createUiSlice(...a),
}));

// Back to the state of a fresh page load (tests reset between cases).
export function resetLauncherStore(): void {
  useLauncherStore.setState(useLauncherStore.getInitialState(), true);
}

export { defaultSettings } from './types';
export type { Account, PackState, PackStatus, Settings } from './types';
