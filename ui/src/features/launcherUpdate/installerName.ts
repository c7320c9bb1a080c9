import { t } from '../../texts';

// The installer keeps the last part of its address, without the query; anything that is no plain name gets the
// fallback. A "#" part and percent escapes stay as written.
export function installerFileName(downloadUrl: string): string {
  const beforeQuery = downloadUrl.split('?')[0];
  const name = beforeQuery.slice(beforeQuery.lastIndexOf('/') + 1);
  if (name === '' || name === '.' || name === '..' || name.includes('\\')) return t.update.fallbackInstaller;
  return name;
}

export function installerPath(launcherDir: string, downloadUrl: string): string {
  return `${launcherDir}\\temp\\${installerFileName(downloadUrl)}`;
}
