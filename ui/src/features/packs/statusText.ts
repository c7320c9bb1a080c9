import type { PackRecord } from '../../api/types';
import type { PackState } from '../../store/useLauncherStore';
import { t } from '../../texts';

// The one-line text under the pack's buttons.
export function statusText(pack: PackRecord, state: PackState): string {
  switch (state.status ?? 'not_installed') {
    case 'installed':
      return state.updateAvailable
        ? t.pack.updateTo + pack.version
        : `${t.pack.runsWith}${pack.modloader ?? ''} ${pack.mc_version ?? ''}`;
    case 'not_installed':
      return t.pack.notInstalled;
    case 'downloading':
      return t.pack.downloading;
    case 'running':
      return state.launchProgress?.message || t.pack.minecraftRunning;
    default:
      return t.pack.errorPrefix + (state.error || t.pack.errorDuringInstall);
  }
}
