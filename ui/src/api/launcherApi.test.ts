import { describe, expect, it } from 'vitest';
import { installFake } from '../test/fake';
import { appWindow, launcherApi } from './launcherApi';

const settings = {
  nickname: 'Player', minMemory: 1024, maxMemory: 4096, showConsole: false, launchArgs: '',
  accessToken: '', clientToken: '', accountId: '', accountName: '',
};

// Each wrapper names its command and sends exactly these keys; a typo here is a refused call at run time.
const cases: Array<[string, () => Promise<unknown>, string, Record<string, unknown>]> = [
  ['fetchConfig', () => launcherApi.fetchConfig('u'), 'fetch_config', { url: 'u' }],
  ['downloadFile', () => launcherApi.downloadFile({ url: 'u', destPath: 'd' }), 'download_file', { url: 'u', destPath: 'd' }],
  ['deleteFile', () => launcherApi.deleteFile('p'), 'delete_file', { path: 'p' }],
  ['deleteInstance', () => launcherApi.deleteInstance('i'), 'delete_instance', { instanceId: 'i' }],
  ['backupInstance', () => launcherApi.backupInstance('i'), 'backup_instance', { instanceId: 'i' }],
  ['listInstanceEntries', () => launcherApi.listInstanceEntries('i'), 'list_instance_entries', { instanceId: 'i' }],
  ['backupSelected', () => launcherApi.backupSelected('i', ['a', 'b']), 'backup_selected', { instanceId: 'i', items: ['a', 'b'] }],
  ['restoreBackup', () => launcherApi.restoreBackup('i'), 'restore_backup', { instanceId: 'i' }],
  ['getInstalledVersion', () => launcherApi.getInstalledVersion('i'), 'get_installed_version', { instanceId: 'i' }],
  ['setInstalledVersion', () => launcherApi.setInstalledVersion('i', '1.0'), 'set_installed_version', { instanceId: 'i', version: '1.0' }],
  ['extractZip', () => launcherApi.extractZip({ zipPath: 'z', instanceId: 'i' }), 'extract_zip', { zipPath: 'z', instanceId: 'i' }],
  ['getLauncherDir', () => launcherApi.getLauncherDir(), 'get_launcher_dir', {}],
  ['getLauncherVersion', () => launcherApi.getLauncherVersion(), 'get_launcher_version', {}],
  ['installLauncherUpdate', () => launcherApi.installLauncherUpdate('p'), 'install_launcher_update', { installerPath: 'p' }],
  ['getInstanceInfo', () => launcherApi.getInstanceInfo('i'), 'get_instance_info', { instanceId: 'i' }],
  ['loadSettings', () => launcherApi.loadSettings(), 'load_settings', {}],
  ['saveSettings', () => launcherApi.saveSettings(settings), 'save_settings', { settings }],
  ['authenticate', () => launcherApi.authenticate({ username: 'u', password: 'p' }), 'authenticate', { username: 'u', password: 'p' }],
  ['refreshAccount', () => launcherApi.refreshAccount({ accessToken: 'a', clientToken: 'c' }), 'refresh_account', { accessToken: 'a', clientToken: 'c' }],
  ['uploadSkin classic', () => launcherApi.uploadSkin({ accessToken: 'a', uuid: 'u', model: undefined, fileBytes: [137, 80] }), 'upload_skin', { accessToken: 'a', uuid: 'u', fileBytes: [137, 80] }],
  ['uploadSkin slim', () => launcherApi.uploadSkin({ accessToken: 'a', uuid: 'u', model: 'slim', fileBytes: [1] }), 'upload_skin', { accessToken: 'a', uuid: 'u', model: 'slim', fileBytes: [1] }],
  ['uploadCape', () => launcherApi.uploadCape({ accessToken: 'a', uuid: 'u', fileBytes: [255] }), 'upload_cape', { accessToken: 'a', uuid: 'u', fileBytes: [255] }],
  ['fetchPlayerTextures', () => launcherApi.fetchPlayerTextures('u'), 'fetch_player_textures', { uuid: 'u' }],
  ['launchMinecraft', () => launcherApi.launchMinecraft({ instanceId: 'i', username: 'n' }), 'launch_minecraft', { params: { instanceId: 'i', username: 'n' } }],
  ['openExternal', () => launcherApi.openExternal('https://x'), 'open_external', { url: 'https://x' }],
  ['openInstanceFolder', () => launcherApi.openInstanceFolder('i'), 'open_instance_folder', { instanceId: 'i' }],
  ['openLauncherFolder', () => launcherApi.openLauncherFolder(), 'open_launcher_folder', {}],
  ['minimize', () => appWindow.minimize(), 'plugin:window|minimize', { label: 'main' }],
  ['toggle maximize', () => appWindow.toggleMaximize(), 'plugin:window|toggle_maximize', { label: 'main' }],
  ['close', () => appWindow.close(), 'plugin:window|close', { label: 'main' }],
];

describe('launcherApi', () => {
  it.each(cases)('%s', async (_name, call, cmd, args) => {
    const fake = installFake();
    fake.handle(cmd, () => 'answer');
    await expect(call()).resolves.toBe('answer');
    expect(fake.calls).toEqual([{ cmd, args }]);
    // Nothing undefined is handed to the shell, so a left-out key is really absent.
    expect(Object.values(fake.calls[0].args)).not.toContain(undefined);
  });

  it('covers the 26 commands once each', () => {
    const commands = new Set(cases.map(([, , cmd]) => cmd).filter((cmd) => !cmd.startsWith('plugin:')));
    expect(commands.size).toBe(26);
  });

  it('hands back the backend text of a failure unchanged', async () => {
    installFake();
    await expect(launcherApi.getLauncherDir()).rejects.toBe('Command get_launcher_dir not found');
  });

  it('hands each subscription only the payload and ends it on unsubscribe', async () => {
    const fake = installFake();
    const got: unknown[] = [];
    const stop = await launcherApi.onMinecraftOutput((line) => got.push(line));
    fake.emit('minecraft-output', '[Render thread/INFO]: Setting user: Steve');
    stop();
    fake.emit('minecraft-output', 'after');
    expect(got).toEqual(['[Render thread/INFO]: Setting user: Steve']);
    expect(fake.listenerCount('minecraft-output')).toBe(0);
  });
});
