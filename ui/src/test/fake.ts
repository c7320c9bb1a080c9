import { createFakeBackend, type FakeBackend } from '../../test-support/fakeBackend';

export { refusal } from '../../test-support/fakeBackend';

// Installs a fresh fake backend as the shell's bridge for one test.
export function installFake(options: { configUrl?: string } = {}): FakeBackend {
  const fake = createFakeBackend(options);
  window.__QUARN_IPC__ = fake.ipc;
  return fake;
}

// Lets every pending promise chain run.
export async function settle(rounds = 20): Promise<void> {
  for (let i = 0; i < rounds; i += 1) await Promise.resolve();
}

export const emptySettings = {
  nickname: '',
  minMemory: 0,
  maxMemory: 0,
  showConsole: false,
  launchArgs: '',
  accessToken: '',
  clientToken: '',
  accountId: '',
  accountName: '',
};

export function pack(id: string, version = '1.0', extra: Record<string, unknown> = {}) {
  return {
    id,
    name: `Pack ${id}`,
    version,
    download_url: `https://packs.test/${id}.zip`,
    modloader: 'Forge',
    mc_version: '1.20.1',
    assets: { sidebar_icon: `/i/${id}.svg`, background_banner: `/b/${id}.svg`, main_logo: `/l/${id}.svg` },
    ...extra,
  };
}
