// Canned answers for a whole page run against the fake backend; each test overrides what it needs.
import { createFakeBackend, type FakeBackend } from './fakeBackend';

export interface Scenario {
  config?: unknown;
  configUrl?: string;
  version?: string;
  settings?: Record<string, unknown>;
  instances?: Record<string, { installed: boolean; recorded?: string | null }>;
  launcherDir?: string;
  entries?: Record<string, Array<{ name: string; is_dir: boolean }>>;
  // The configuration and the settings wait to be answered until the test releases "config" and "settings".
  holdStart?: boolean;
}

const EMPTY_SETTINGS = {
  nickname: '', minMemory: 0, maxMemory: 0, showConsole: false, launchArgs: '',
  accessToken: '', clientToken: '', accountId: '', accountName: '',
};

export function installScenario(scenario: Scenario): FakeBackend {
  const fake = createFakeBackend({ configUrl: scenario.configUrl });
  const instances = scenario.instances ?? {};
  const dir = scenario.launcherDir ?? 'C:\\Users\\player\\AppData\\Roaming\\.quarn_launcher';
  let settings: unknown = { ...EMPTY_SETTINGS, ...scenario.settings };
  const held = (name: string, answer: () => unknown) => (scenario.holdStart ? fake.hold(name).then(answer) : answer());
  fake.handle('fetch_config', () => held('config', () => scenario.config ?? null));
  fake.handle('get_launcher_version', () => scenario.version ?? '0.2.0');
  fake.handle('load_settings', () => held('settings', () => settings));
  fake.handle('save_settings', (args) => {
    settings = args.settings;
  });
  // A stored session refreshes into itself.
  fake.handle('refresh_account', ({ accessToken, clientToken }) => {
    const stored = settings as Record<string, string>;
    return { accessToken, clientToken, selectedProfile: { id: stored.accountId, name: stored.accountName }, availableProfiles: [] };
  });
  fake.handle('get_instance_info', ({ instanceId }) => ({ installed: instances[instanceId as string]?.installed ?? false }));
  fake.handle('get_installed_version', ({ instanceId }) => instances[instanceId as string]?.recorded ?? null);
  fake.handle('set_installed_version', () => null);
  fake.handle('get_launcher_dir', () => dir);
  fake.handle('download_file', ({ destPath }) => destPath);
  fake.handle('extract_zip', ({ instanceId }) => `${dir}\\instances\\${instanceId}`);
  for (const cmd of ['delete_file', 'delete_instance', 'open_external', 'open_instance_folder', 'install_launcher_update'])
    fake.handle(cmd, () => null);
  for (const cmd of ['backup_instance', 'backup_selected', 'restore_backup']) fake.handle(cmd, () => 1);
  fake.handle('list_instance_entries', ({ instanceId }) => scenario.entries?.[instanceId as string] ?? []);
  fake.handle('launch_minecraft', () => {
    fake.emit('minecraft-started', 4242);
    return { pid: 4242 };
  });
  return fake;
}
