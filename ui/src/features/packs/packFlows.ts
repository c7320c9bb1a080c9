// The pack flows: each a fixed order of backend commands that writes the pack's state as it goes.
// A flow keeps the pack record it started with; nothing done before a failure is undone.
import { launcherApi } from '../../api/launcherApi';
import type { PackRecord } from '../../api/types';
import { errorText, packFailureText } from '../../lib/errorText';
import { useLauncherStore } from '../../store/useLauncherStore';
import { t } from '../../texts';
import type { UpdateKind } from './packsSlice';

const store = () => useLauncherStore.getState();

const EXTRACT_FAILED = 'Failed to extract ZIP: ';
// How the zip reader starts its reasons for a damaged archive (its texts are never translated). Only these, and
// an archive that is gone, are worth a new download: a full disk, a failed restore, the guard's or another
// launcher's refusal and every system refusal, in whatever language, would come back the same.
const DAMAGED_ARCHIVE = [
  'Not a zip archive',
  'Zip archive inconsistent',
  'CRC error',
  'Premature end of file',
  'Compressed data invalid',
  'Zlib error',
  'Multi-disk zip archives not supported',
];

export function isRetryableExtractionFailure(text: string, zipPath: string): boolean {
  if (text === `File not found: ${zipPath}`) return true;
  if (!text.startsWith(EXTRACT_FAILED)) return false;
  const reason = text.slice(EXTRACT_FAILED.length);
  return DAMAGED_ARCHIVE.some((start) => reason.startsWith(start));
}

export function archivePath(launcherDir: string, packId: string): string {
  return `${launcherDir}\\temp\\${packId}.zip`;
}

// A pack archive downloaded whole into the temporary folder: where it was asked for, and where it was saved.
interface Archive {
  destPath: string;
  zipPath: string;
}

function fetchArchive(pack: PackRecord, destPath: string): Promise<string> {
  return launcherApi.downloadFile({ url: pack.download_url as string, destPath });
}

export async function downloadArchive(pack: PackRecord): Promise<Archive> {
  const destPath = archivePath(await launcherApi.getLauncherDir(), pack.id);
  return { destPath, zipPath: await fetchArchive(pack, destPath) };
}

// A flow that fails once it holds an archive removes it, so none stays in the temporary folder; it may be gone
// already (a completed extraction removes its own), and a failed removal changes nothing of the failure shown.
async function dropArchive(archive: Archive | null): Promise<void> {
  if (archive) await launcherApi.deleteFile(archive.destPath).catch(() => {});
}

// What a flow shows before each download again and before each extraction.
export interface ArchiveSteps {
  downloading?: () => void;
  extracting?: () => void;
}

// Extracts a downloaded archive into the pack. A damaged one is removed and downloaded again: three retries after
// the first download, at most four downloads in all. The archive of a failure is the caller's to remove.
export async function extractArchive(pack: PackRecord, archive: Archive, steps: ArchiveSteps = {}): Promise<void> {
  let zipPath = archive.zipPath;
  for (let counter = 3; ; counter -= 1) {
    steps.extracting?.();
    try {
      await launcherApi.extractZip({ zipPath, instanceId: pack.id });
      return;
    } catch (failure) {
      if (!isRetryableExtractionFailure(errorText(failure), zipPath)) throw failure;
    }
    if (counter <= 0) throw new Error(t.pack.retriesExhausted);
    await launcherApi.deleteFile(archive.destPath);
    steps.downloading?.();
    zipPath = await fetchArchive(pack, archive.destPath);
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

// The install, and the reinstall, which removes the old pack only once the new archive is here whole: a failed
// download leaves the pack as it was.
async function installFromArchive(pack: PackRecord, replacing: boolean): Promise<void> {
  const { setPackState, setDownloadingPackId } = store();
  setPackState(pack.id, { status: 'downloading', progress: { bytes: 0, total: 0, percent: 0 } });
  setDownloadingPackId(pack.id);
  let archive: Archive | null = null;
  try {
    archive = await downloadArchive(pack);
    // A failed removal ends the reinstall: the new version unpacked over a pack still whole would leave the old
    // version's mods beside it. One cut part way leaves the pack unfinished, which the next extraction clears.
    if (replacing) await launcherApi.deleteInstance(pack.id);
    await extractArchive(pack, archive);
    await launcherApi.setInstalledVersion(pack.id, pack.version);
    store().setPackState(pack.id, { status: 'installed', updateAvailable: false });
  } catch (failure) {
    await dropArchive(archive);
    store().setPackState(pack.id, { status: 'error', error: packFailureText(failure) });
  }
  store().setDownloadingPackId(null);
}

export function installPack(pack: PackRecord): Promise<void> {
  return installFromArchive(pack, false);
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
    store().setPackState(pack.id, { status: 'error', error: packFailureText(failure) });
    store().setRunningPackId(null);
  }
}

const UPDATE_LABELS: Record<UpdateKind, string> = {
  clean: t.pack.cleanTitle,
  auto: t.pack.autoTitle,
  selective: t.pack.selectiveTitle,
};

// The names a selective backup keeps; empty names are left out.
export function backupItems(checkedNames: string[]): string[] {
  return checkedNames.filter((name) => name !== '');
}

// The new archive arrives whole before anything of the pack is touched, so a failed download leaves the old
// version installed and playable. The extraction restores what the backup holds, so a non-clean update shows
// its restore text while it extracts.
export async function updatePack(pack: PackRecord, kind: UpdateKind, checkedNames: string[] = []): Promise<void> {
  const label = UPDATE_LABELS[kind];
  const step = (suffix: string) =>
    store().setPackState(pack.id, { status: 'running', launchProgress: { message: label + suffix, indeterminate: true } });
  step(t.pack.stepDownload);
  store().setDownloadingPackId(pack.id);
  let archive: Archive | null = null;
  try {
    const items = backupItems(checkedNames);
    if (kind === 'selective' && items.length === 0) throw new Error(t.pack.nothingSelected);
    archive = await downloadArchive(pack);
    if (kind !== 'clean') step(t.pack.stepBackup);
    if (kind === 'auto') await launcherApi.backupInstance(pack.id);
    if (kind === 'selective') await launcherApi.backupSelected(pack.id, items);
    step(t.pack.stepDelete);
    await launcherApi.deleteInstance(pack.id);
    await extractArchive(pack, archive, {
      downloading: () => step(t.pack.stepDownload),
      extracting: () => step(kind === 'clean' ? t.pack.stepDownload : t.pack.stepRestore),
    });
    await launcherApi.setInstalledVersion(pack.id, pack.version);
    store().setPackState(pack.id, { status: 'installed', launchProgress: undefined, updateAvailable: false });
  } catch (failure) {
    await dropArchive(archive);
    store().setPackState(pack.id, { status: 'error', error: packFailureText(failure) });
  }
  store().setDownloadingPackId(null);
}

export function reinstallPack(pack: PackRecord): Promise<void> {
  return installFromArchive(pack, true);
}

export async function deletePack(pack: PackRecord): Promise<void> {
  try {
    await launcherApi.deleteInstance(pack.id);
    store().setPackState(pack.id, { status: 'not_installed' });
  } catch (failure) {
    store().setPackState(pack.id, { status: 'error', error: packFailureText(failure) });
  }
}
