import { launcherApi } from '../../api/launcherApi';
import { useLauncherStore } from '../../store/useLauncherStore';

// Downloads the installer while the face follows the download's own progress events. Events name no download,
// so while a pack is downloading they are that pack's and are left alone.
export async function downloadWithProgress(
  request: { url: string; destPath: string },
  onPercent: (percent: number) => void,
): Promise<string> {
  // The progress is a courtesy: without the subscription the download still runs.
  const stop = await launcherApi
    .onDownloadProgress((progress) => {
      if (useLauncherStore.getState().downloadingPackId) return;
      onPercent(Math.min(100, Math.max(0, progress.percent)));
    })
    .catch(() => () => {});
  try {
    return await launcherApi.downloadFile(request);
  } finally {
    stop();
  }
}
