// The pack actions the player starts, each remembered on the pack so that "ОШИБКА" can run the failed one again.
// A retry re-runs the same flow from its start; what the backend kept from the failed run is its to reuse.
import type { PackRecord } from '../../api/types';
import { useLauncherStore, type PackState } from '../../store/useLauncherStore';
import { backupItems, deletePack, installPack, playPack, reinstallPack, updatePack } from './packFlows';
import type { PackAction } from './packsSlice';

export function runPackAction(pack: PackRecord, action: PackAction): Promise<void> {
  useLauncherStore.getState().setPackState(pack.id, { action });
  switch (action.kind) {
    case 'install':
      return installPack(pack);
    case 'reinstall':
      return reinstallPack(pack);
    case 'delete':
      return deletePack(pack);
    case 'play':
      return playPack(pack);
    case 'update':
      return updatePack(pack, action.update, action.checkedNames);
  }
}

// Runs again what left the pack in "error"; a pack that is not in "error", or knows no action, is left alone.
export function retryPackAction(pack: PackRecord): Promise<void> {
  const state = useLauncherStore.getState().packStates[pack.id];
  if (state?.status !== 'error' || !state.action) return Promise.resolve();
  return runPackAction(pack, state.action);
}

// A selective update that failed for want of a checked name would fail alike when run again: its retry is a new
// choice in the dialog.
export function retryNeedsChoice(state: PackState | undefined): boolean {
  const action = state?.action;
  return state?.status === 'error' && action?.kind === 'update' && action.update === 'selective' && backupItems(action.checkedNames).length === 0;
}
