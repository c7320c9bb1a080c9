// The pack actions the player starts, each remembered on the pack so that "ОШИБКА" can run the failed one again.
// A retry re-runs the same flow from its start; what the backend kept from the failed run is its to reuse.
import type { PackRecord } from '../../api/types';
import { useLauncherStore } from '../../store/useLauncherStore';
import { deletePack, installPack, playPack, reinstallPack, updatePack, type UpdateKind } from './packFlows';

export type PackAction =
  | { kind: 'install' }
  | { kind: 'reinstall' }
  | { kind: 'delete' }
  | { kind: 'play' }
  | { kind: 'update'; update: UpdateKind; checkedNames: string[] };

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
