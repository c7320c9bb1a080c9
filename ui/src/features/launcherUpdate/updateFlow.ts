// The launcher's own update: download the announced installer into the data folder's temp, hand it to the
// backend, and stay busy until the backend ends the application.
import { launcherApi } from '../../api/launcherApi';
import type { DownloadProgress } from '../../api/types';
import { errorText } from '../../lib/errorText';
import { useLauncherStore } from '../../store/useLauncherStore';
import { installerPath } from './installerName';

const store = () => useLauncherStore.getState();
const set = useLauncherStore.setState;

export async function runLauncherUpdate(): Promise<void> {
  const { launcherUpdate: offer, updateBusy } = store();
  if (!offer?.downloadUrl || updateBusy) return;
  set({ updateBusy: true, updateError: null, updatePercent: 0 });
  try {
    const path = installerPath(await launcherApi.getLauncherDir(), offer.downloadUrl);
    set({ updateDownloading: true });
    await launcherApi.downloadFile({ url: offer.downloadUrl, destPath: path });
    set({ updateDownloading: false, updatePercent: 100 });
    await launcherApi.installLauncherUpdate(path);
    // Stays busy until the backend ends the application.
  } catch (failure) {
    set({ updateDownloading: false, updateError: errorText(failure), updateBusy: false });
  }
}

// "Позже": the offer is gone for the rest of the run.
export function dismissLauncherUpdate(): void {
  set({ updateBusy: false, updateError: null, launcherUpdate: null });
}

// The root hands over the download events that no pack download claims; they move the face only while the
// installer downloads.
export function followInstallerDownload(progress: DownloadProgress): void {
  if (store().updateDownloading) set({ updatePercent: Math.min(100, Math.max(0, progress.percent)) });
}
