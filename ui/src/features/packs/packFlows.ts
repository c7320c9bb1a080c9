// The pack flows: each a fixed order of backend commands that writes the pack's state as it goes.
// A flow keeps the pack record it started with; nothing done before a failure is undone.
import { launcherApi } from '../../api/launcherApi';
import type { PackRecord } from '../../api/types';
import { errorText } from '../../lib/errorText';
import { nextPaint } from '../../lib/nextPaint';
import { useLauncherStore } from '../../store/useLauncherStore';
import { t } from '../../texts';

export type UpdateKind = 'clean' | 'auto' | 'selective';

const store = () => useLauncherStore.getState();

// Texts of extraction failures that mean a damaged or unreadable archive, worth downloading again.
const RETRYABLE_EXTRACTION = [/extract/i, /zip|header|END|архив/i];

export function isRetryableExtractionFailure(text: string): boolean {
  return RETRYABLE_EXTRACTION.some((pattern) => pattern.test(text));
}

export function archivePath(launcherDir: string, packId: string): string {
  return `${launcherDir}\\temp\\${packId}.zip`;
}

export async function downloadAndExtract(pack: PackRecord): Promise<void> {
  const archive = archivePath(await launcherApi.getLauncherDir(), pack.id);
  // Three retries after the first attempt: at most four downloads.
  for (let counter = 3; ; counter -= 1) {
    if (counter < 0) throw new Error(t.pack.retriesExhausted);
    const zipPath = await launcherApi.downloadFile({ url: pack.download_url as string, destPath: archive });
    try {
      await launcherApi.extractZip({ zipPath, instanceId: pack.id });
      return;
    } catch (failure) {
      if (!isRetryableExtractionFailure(errorText(failure))) throw failure;
    }
    await launcherApi.deleteFile(archive);
  }
}

// The pauses before the second and the third launch attempt: a server that is down for a moment gets the time to
// come back, while the retry message shows.
export const LAUNCH_RETRY_WAITS_MS = [2000, 5000];

const wait = (ms: number) => new Promise<void>((done) => setTimeout(done, ms));

export async function launchWithRetry(pack: PackRecord): Promise<void> {
  const { account, settings, setPackState, setShowAccount } = store();
  if (!account) {
    setPackState(pack.id, { status: 'error', error: t.pack.signInToPlay });
    setShowAccount(true);
    return;
  }
  const params = {
    instanceId: pack.id,
    username: account.name,
    accessToken: account.accessToken,
    uuid: account.id,
    minMemory: settings.minMemory,
    maxMemory: settings.maxMemory,
    launchArgs: settings.launchArgs,
  };
  for (let n = 3; ; n -= 1) {
    try {
      await launcherApi.launchMinecraft(params);
      return;
    } catch (failure) {
      if (n <= 1) throw failure;
      store().setPackState(pack.id, {
        status: 'running',
        launchProgress: { message: t.pack.retryMessage(4 - n), indeterminate: true },
      });
      await wait(LAUNCH_RETRY_WAITS_MS[3 - n]);
    }
  }
}

export async function installPack(pack: PackRecord): Promise<void> {
  const { setPackState, setDownloadingPackId } = store();
  setPackState(pack.id, { status: 'downloading', progress: { bytes: 0, total: 0, percent: 0 } });
  setDownloadingPackId(pack.id);
  try {
    await downloadAndExtract(pack);
    await launcherApi.setInstalledVersion(pack.id, pack.version);
    store().setPackState(pack.id, { status: 'installed', updateAvailable: false });
  } catch (failure) {
    store().setPackState(pack.id, { status: 'error', error: errorText(failure) });
  }
  store().setDownloadingPackId(null);
}

export async function playPack(pack: PackRecord): Promise<void> {
  store().setRunningPackId(pack.id);
  store().setPackState(pack.id, {
    status: 'running',
    launchProgress: { message: t.pack.preparingMessage, indeterminate: true },
  });
  try {
    await launchWithRetry(pack);
    store().setPackState(pack.id, { launchProgress: undefined });
  } catch (failure) {
    store().setPackState(pack.id, { status: 'error', error: errorText(failure) });
    store().setRunningPackId(null);
  }
}

const UPDATE_LABELS: Record<UpdateKind, string> = {
  clean: t.pack.cleanTitle,
  auto: t.pack.autoTitle,
  selective: t.pack.selectiveTitle,
};

export async function updatePack(pack: PackRecord, kind: UpdateKind, checkedNames: string[] = []): Promise<void> {
  const label = UPDATE_LABELS[kind];
  const step = (suffix: string) =>
    store().setPackState(pack.id, { status: 'running', launchProgress: { message: label + suffix, indeterminate: true } });
  step(t.pack.stepBackup);
  store().setDownloadingPackId(pack.id);
  try {
    if (kind === 'auto') {
      await launcherApi.backupInstance(pack.id);
    } else if (kind === 'selective') {
      const items = checkedNames.filter((name) => name !== '');
      if (items.length === 0) throw new Error(t.pack.nothingSelected);
      await launcherApi.backupSelected(pack.id, items);
    } else {
      // Nothing to back up: the step's text still reaches the screen before the next one replaces it.
      await nextPaint();
    }
    step(t.pack.stepDelete);
    await launcherApi.deleteInstance(pack.id);
    step(t.pack.stepDownload);
    await downloadAndExtract(pack);
    if (kind !== 'clean') {
      step(t.pack.stepRestore);
      await launcherApi.restoreBackup(pack.id);
    }
    await launcherApi.setInstalledVersion(pack.id, pack.version);
    store().setPackState(pack.id, { status: 'installed', launchProgress: undefined, updateAvailable: false });
  } catch (failure) {
    store().setPackState(pack.id, { status: 'error', error: errorText(failure) });
  }
  store().setDownloadingPackId(null);
}

export async function reinstallPack(pack: PackRecord): Promise<void> {
  try {
    await launcherApi.deleteInstance(pack.id);
  } catch {
    // A reinstall goes on over whatever is left.
  }
  await installPack(pack);
}

export async function deletePack(pack: PackRecord): Promise<void> {
  try {
    await launcherApi.deleteInstance(pack.id);
    store().setPackState(pack.id, { status: 'not_installed' });
  } catch (failure) {
    store().setPackState(pack.id, { status: 'error', error: errorText(failure) });
  }
}
