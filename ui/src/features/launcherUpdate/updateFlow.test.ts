import { describe, expect, it } from 'vitest';
import { installFake, settle } from '../../test/fake';
import { useLauncherStore } from '../../store/useLauncherStore';
import { followInstallerDownload, runLauncherUpdate } from './updateFlow';

const offer = { available: true as const, version: '0.3.0', downloadUrl: 'https://dl.test/QuarnSetup.msi', currentVersion: '0.2.0' };

describe('the update flow', () => {
  it('a start while one is under way sends nothing and keeps the shown progress', async () => {
    const fake = installFake();
    fake.handle('get_launcher_dir', () => '/data');
    fake.handle('download_file', () => fake.hold('download'));
    useLauncherStore.setState({ launcherUpdate: offer });
    void runLauncherUpdate();
    await settle();
    followInstallerDownload({ bytes: 40, total: 100, percent: 40 });
    void runLauncherUpdate();
    await settle();
    expect(fake.commands()).toEqual(['get_launcher_dir', 'download_file']);
    expect(useLauncherStore.getState()).toMatchObject({ updateBusy: true, updatePercent: 40 });
  });

  it.each([
    { why: 'a count past the total', percent: 140, shown: 100 },
    { why: 'a negative count', percent: -5, shown: 0 },
    { why: 'within bounds', percent: 37, shown: 37 },
  ])('the installer download shows its percent clamped: $why', ({ percent, shown }) => {
    useLauncherStore.setState({ updateDownloading: true });
    followInstallerDownload({ bytes: 0, total: 0, percent });
    expect(useLauncherStore.getState().updatePercent).toBe(shown);
  });
});
