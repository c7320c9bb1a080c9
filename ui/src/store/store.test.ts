import { describe, expect, it, vi } from 'vitest';
import { emptySettings, installFake, pack, refusal, settle } from '../test/fake';
import { MAX_LOG_LINES } from './uiSlice';
import { useLauncherStore } from './useLauncherStore';

const store = () => useLauncherStore.getState();
const saved = (fake: ReturnType<typeof installFake>) =>
  fake.calls.filter((c) => c.cmd === 'save_settings').map((c) => c.args.settings);

const signedIn = { name: 'Steve', id: 'uuid-1', accessToken: 'at-1', clientToken: 'ct-1' };
const accountKeys = { accessToken: 'at-1', clientToken: 'ct-1', accountId: 'uuid-1', accountName: 'Steve' };

describe('loadSettings', () => {
  it.each([
    {
      why: 'no settings file: every default, no account',
      answer: emptySettings,
      settings: { nickname: 'Player', minMemory: 1024, maxMemory: 4096, showConsole: false, launchArgs: '' },
      account: null,
    },
    {
      why: 'stored values are kept as they are',
      answer: { ...emptySettings, nickname: 'Alex', minMemory: 2048, maxMemory: 8192, showConsole: true, launchArgs: '-Xss1M' },
      settings: { nickname: 'Alex', minMemory: 2048, maxMemory: 8192, showConsole: true, launchArgs: '-Xss1M' },
      account: null,
    },
    {
      why: 'a name without a token restores no account',
      answer: { ...emptySettings, accountName: 'Steve', accountId: 'uuid-1' },
      settings: { nickname: 'Player' },
      account: null,
    },
    {
      why: 'name and token restore the account',
      answer: { ...emptySettings, ...accountKeys },
      settings: { nickname: 'Player' },
      account: signedIn,
    },
  ])('$why', async ({ answer, settings, account }) => {
    const fake = installFake();
    fake.handle('load_settings', () => answer);
    await store().loadSettings();
    expect(store().settings).toMatchObject(settings);
    expect(store().account).toEqual(account);
  });

  it('keeps the defaults when loading fails', async () => {
    const fake = installFake();
    fake.handle('load_settings', () => {
      throw 'boom';
    });
    await store().loadSettings();
    expect(store().settings).toEqual({ nickname: 'Player', minMemory: 1024, maxMemory: 4096, showConsole: false, launchArgs: '' });
  });
});

describe('saveSettings', () => {
  it('sends all nine keys with the account filled in, and keeps the record when the write fails', async () => {
    const fake = installFake();
    fake.handle('save_settings', () => {
      throw 'disk full';
    });
    useLauncherStore.setState({ account: signedIn });
    await store().saveSettings({ nickname: 'Player', minMemory: 512, maxMemory: 2048, showConsole: true, launchArgs: '' });
    const record = { nickname: 'Player', minMemory: 512, maxMemory: 2048, showConsole: true, launchArgs: '', ...accountKeys };
    expect(saved(fake)).toEqual([record]);
    expect(Object.keys(saved(fake)[0] as object)).toHaveLength(9);
    expect(store().settings).toEqual(record);
  });
});

describe('login', () => {
  const tokens = { accessToken: 'new-at', clientToken: 'new-ct' };
  it.each([
    {
      why: 'the selected profile names the account',
      answer: { ...tokens, selectedProfile: { id: 'p1', name: 'Herobrine' }, availableProfiles: [{ id: 'p2', name: 'Other' }] },
      account: { name: 'Herobrine', id: 'p1', ...tokens },
    },
    {
      why: 'without a selected profile the first available one is taken',
      answer: { ...tokens, selectedProfile: null, availableProfiles: [{ id: 'p2', name: 'Other' }, { id: 'p3', name: 'Third' }] },
      account: { name: 'Other', id: 'p2', ...tokens },
    },
    {
      why: 'without profiles the typed name stays and the id is empty',
      answer: { ...tokens, selectedProfile: null, availableProfiles: [] },
      account: { name: 'typed', id: '', ...tokens },
    },
  ])('$why', async ({ answer, account }) => {
    const fake = installFake();
    fake.handle('authenticate', () => answer);
    fake.handle('save_settings', () => null);
    expect(await store().login('typed', 'secret')).toBe(true);
    expect(store().account).toEqual(account);
    expect(store().loggingIn).toBe(false);
    expect(fake.calls.find((c) => c.cmd === 'authenticate')?.args).toEqual({ username: 'typed', password: 'secret' });
    // The account reaches the settings file, the password never does.
    expect(saved(fake)).toEqual([expect.objectContaining({ accountName: account.name, accessToken: 'new-at' })]);
    expect(JSON.stringify(fake.calls.filter((c) => c.cmd !== 'authenticate'))).not.toContain('secret');
  });

  it('keeps the server text and the old account when sign-in fails', async () => {
    const fake = installFake();
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
    fake.handle('authenticate', () => {
      throw 'Неверный логин или пароль.';
    });
    useLauncherStore.setState({ account: signedIn });
    const pending = store().login('Steve', 'wrong');
    expect(store().loggingIn).toBe(true);
    expect(await pending).toBe(false);
    expect(store()).toMatchObject({ loggingIn: false, authError: 'Неверный логин или пароль.', account: signedIn });
    expect(consoleError).toHaveBeenCalledWith('login error:', 'Неверный логин или пароль.');
    expect(saved(fake)).toEqual([]);
  });
});

describe('logout and refreshAccount', () => {
  it('logout saves the four account keys as empty texts', async () => {
    const fake = installFake();
    fake.handle('save_settings', () => null);
    useLauncherStore.setState({ account: signedIn, settings: { ...store().settings, ...accountKeys } });
    await store().logout();
    expect(store().account).toBeNull();
    expect(saved(fake)).toEqual([
      {
        nickname: 'Player', minMemory: 1024, maxMemory: 4096, showConsole: false, launchArgs: '',
        accessToken: '', clientToken: '', accountId: '', accountName: '',
      },
    ]);
  });

  it('refresh keeps the old name and id when the answer has no profile, and saves the new tokens', async () => {
    const fake = installFake();
    fake.handle('refresh_account', () => ({ accessToken: 'at-2', clientToken: 'ct-2', selectedProfile: null, availableProfiles: null }));
    fake.handle('save_settings', () => null);
    useLauncherStore.setState({ account: signedIn });
    await store().refreshAccount();
    expect(fake.calls[0]).toEqual({ cmd: 'refresh_account', args: { accessToken: 'at-1', clientToken: 'ct-1' } });
    expect(store().account).toEqual({ name: 'Steve', id: 'uuid-1', accessToken: 'at-2', clientToken: 'ct-2' });
    expect(saved(fake)).toEqual([expect.objectContaining({ accessToken: 'at-2', accountName: 'Steve' })]);
  });

  // What the backend rejects with for each kind of answer: the server's refusal comes marked, every other failure
  // is its text alone (or, where the answer itself is unusable, a failure of the page).
  const offline = 'Не удалось подключиться к серверу авторизации: error sending request for url (http://127.0.0.1:9/refresh)';
  const undecodable = 'Некорректный ответ сервера авторизации: error decoding response body';
  it.each([
    { why: '403 with the server\'s error', fail: () => { throw refusal('Invalid token.'); }, signsOut: true },
    { why: '401 with the server\'s error', fail: () => { throw refusal('Unauthorized'); }, signsOut: true },
    { why: '503 with a JSON message', fail: () => { throw 'Сервер на обслуживании'; }, signsOut: false },
    { why: '502 with a JSON error', fail: () => { throw 'Bad Gateway'; }, signsOut: false },
    { why: '500 or 502 without a message of the server', fail: () => { throw 'Ошибка сервера авторизации.'; }, signsOut: false },
    { why: 'a body cut short, stalled or unreadable', fail: () => { throw undecodable; }, signsOut: false },
    { why: 'no connection', fail: () => { throw offline; }, signsOut: false },
    { why: 'a wording like the refusal\'s is still no refusal', fail: () => { throw 'Invalid token.'; }, signsOut: false },
    { why: 'an answer the page cannot read', fail: () => null, signsOut: false },
    { why: 'a failure of the bridge', fail: () => { throw new Error('launcher bridge is not available'); }, signsOut: false },
  ])('only a refusal of the tokens signs out and saves that: $why', async ({ fail, signsOut }) => {
    const fake = installFake();
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
    fake.handle('refresh_account', fail);
    fake.handle('save_settings', () => null);
    useLauncherStore.setState({ account: signedIn });
    await store().refreshAccount();
    expect(consoleError.mock.calls[0][0]).toBe('refreshAccount error:');
    if (signsOut) {
      expect(store().account).toBeNull();
      expect(saved(fake)).toEqual([expect.objectContaining({ accessToken: '', clientToken: '', accountId: '', accountName: '' })]);
    } else {
      expect(store().account).toEqual(signedIn);
      expect(saved(fake)).toEqual([]);
    }
  });

  // The refresh at start is held while the player acts; its answer then comes late.
  const other = { name: 'Alex', id: 'uuid-2', accessToken: 'at-9', clientToken: 'ct-9' };
  it.each([
    { answer: '200', after: 'a sign-out' },
    { answer: '403', after: 'a sign-out' },
    { answer: '200', after: 'a sign-in as another account' },
    { answer: '403', after: 'a sign-in as another account' },
  ])('a late $answer after $after changes nothing and writes nothing', async ({ answer, after }) => {
    const fake = installFake();
    vi.spyOn(console, 'error').mockImplementation(() => {});
    fake.handle('refresh_account', () => fake.hold('refresh'));
    fake.handle('authenticate', () => ({ accessToken: other.accessToken, clientToken: other.clientToken, selectedProfile: { id: other.id, name: other.name } }));
    fake.handle('save_settings', () => null);
    useLauncherStore.setState({ account: signedIn });
    const refreshing = store().refreshAccount();
    await settle();
    await store().logout();
    if (after !== 'a sign-out') await store().login('alex@example.com', 'secret');
    const expected = after === 'a sign-out' ? null : other;
    const savesBefore = saved(fake).length;
    if (answer === '200') fake.release('refresh', { accessToken: 'at-2', clientToken: 'ct-2', selectedProfile: { id: 'uuid-1', name: 'Steve' } });
    else fake.refuse('refresh', refusal('Invalid token.'));
    await refreshing;
    expect(store().account).toEqual(expected);
    expect(saved(fake)).toHaveLength(savesBefore);
    expect(saved(fake).at(-1)).toMatchObject({ accessToken: expected?.accessToken ?? '', accountName: expected?.name ?? '' });
  });

  it('a stored account read after the player signed in does not replace the new one', async () => {
    const fake = installFake();
    fake.handle('load_settings', () => fake.hold('load'));
    useLauncherStore.setState({ account: null });
    const loading = store().loadSettings();
    await settle();
    useLauncherStore.setState({ account: other });
    fake.release('load', { ...emptySettings, ...accountKeys, nickname: 'Alex' });
    await loading;
    expect(store().account).toEqual(other);
    expect(store().settings.nickname).toBe('Alex');
  });

  it('does nothing without an account', async () => {
    const fake = installFake();
    await store().refreshAccount();
    expect(fake.calls).toEqual([]);
  });
});

describe('addMinecraftLog', () => {
  it('drops only consecutive repeats: a, a, b, a keeps a, b, a', () => {
    for (const line of ['a', 'a', 'b', 'a']) store().addMinecraftLog(line);
    expect(store().minecraftLogs).toEqual(['a', 'b', 'a']);
  });

  it('a repeated last line notifies nobody', () => {
    store().addMinecraftLog('x');
    const listener = vi.fn();
    const unsubscribe = useLauncherStore.subscribe(listener);
    store().addMinecraftLog('x');
    unsubscribe();
    expect(listener).not.toHaveBeenCalled();
  });

  it('keeps the newest 500 lines', () => {
    for (let i = 1; i <= MAX_LOG_LINES + 1; i += 1) store().addMinecraftLog(`line ${i}`);
    const logs = store().minecraftLogs;
    expect(logs).toHaveLength(500);
    expect(logs[0]).toBe('line 2');
    expect(logs[499]).toBe('line 501');
  });
});

describe('pack state', () => {
  it('setPackState merges over "not_installed" and removes fields given as undefined', () => {
    store().setPackState('a', { launchProgress: { message: 'm', indeterminate: true }, updateAvailable: true });
    expect(store().packStates.a).toEqual({ status: 'not_installed', launchProgress: { message: 'm', indeterminate: true }, updateAvailable: true });
    store().setPackState('a', { status: 'running', launchProgress: undefined });
    expect(store().packStates.a).toEqual({ status: 'running', updateAvailable: true });
    expect('launchProgress' in store().packStates.a).toBe(false);
  });

  it('progress updates keep the other fields', () => {
    store().setPackState('a', { status: 'installed', updateAvailable: true, error: 'old' });
    store().setDownloadProgress('a', { bytes: 5, total: 10, percent: 50 });
    expect(store().packStates.a).toEqual({ status: 'downloading', updateAvailable: true, error: 'old', progress: { bytes: 5, total: 10, percent: 50 } });
    store().setLaunchProgress('a', { message: 'Ассеты: 1/2', percent: 80, steps: [] });
    expect(store().packStates.a).toMatchObject({ status: 'running', launchProgress: { percent: 80 }, progress: { percent: 50 } });
  });

  it('getSelectedPack finds the selected record, or null', () => {
    useLauncherStore.setState({ packs: [pack('a'), pack('b')] as never });
    expect(store().getSelectedPack()).toBeNull();
    store().selectPack('b');
    expect(store().getSelectedPack()?.id).toBe('b');
    store().selectPack('gone');
    expect(store().getSelectedPack()).toBeNull();
  });
});

describe('fetchConfig', () => {
  function configFake(doc: unknown, instances: Record<string, { installed: boolean; recorded?: string | null }> = {}, running = '0.2.0') {
    const fake = installFake({ configUrl: 'http://127.0.0.1:9/config.json' });
    fake.handle('fetch_config', () => doc);
    fake.handle('get_launcher_version', () => running);
    fake.handle('get_instance_info', ({ instanceId }) => ({ installed: instances[instanceId as string]?.installed ?? false }));
    fake.handle('get_installed_version', ({ instanceId }) => instances[instanceId as string]?.recorded ?? null);
    return fake;
  }

  it('marks installed packs outdated when the recorded version differs or is missing', async () => {
    const fake = configFake(
      { server_packs: [pack('old', '1.1'), pack('same', '2.0'), pack('unrecorded', '3.0'), pack('absent', '1.0')] },
      { old: { installed: true, recorded: '1.0' }, same: { installed: true, recorded: '2.0' }, unrecorded: { installed: true, recorded: null } },
    );
    await store().fetchConfig();
    expect(store().packStates).toEqual({
      old: { status: 'installed', updateAvailable: true },
      same: { status: 'installed', updateAvailable: false },
      unrecorded: { status: 'installed', updateAvailable: true },
      absent: { status: 'not_installed', updateAvailable: false },
    });
    expect(store().selectedPackId).toBe('old');
    // The version is asked only for installed packs, one pack after another.
    expect(fake.commands()).toEqual([
      'fetch_config', 'get_launcher_version',
      'get_instance_info', 'get_installed_version',
      'get_instance_info', 'get_installed_version',
      'get_instance_info', 'get_installed_version',
      'get_instance_info',
    ]);
    expect(fake.calls[0].args.url).toMatch(/^http:\/\/127\.0\.0\.1:9\/config\.json\?_t=\d+$/);
  });

  it.each([
    { why: 'another version is offered', doc: { launcher_version: '0.3.0', launcher_download_url: 'https://x/setup.exe' }, offer: { available: true, version: '0.3.0', downloadUrl: 'https://x/setup.exe', currentVersion: '0.2.0' } },
    { why: 'an older version is offered too', doc: { launcher_version: '0.1.0', launcher_download_url: 'https://x/setup.exe' }, offer: { available: true, version: '0.1.0', downloadUrl: 'https://x/setup.exe', currentVersion: '0.2.0' } },
    { why: 'the running version is not offered', doc: { launcher_version: '0.2.0', launcher_download_url: 'https://x/setup.exe' }, offer: null },
    { why: 'no offer without a download address', doc: { launcher_version: '0.3.0', launcher_download_url: '' }, offer: null },
    { why: 'no offer without a version', doc: { launcher_download_url: 'https://x/setup.exe' }, offer: null },
  ])('update check: $why', async ({ doc, offer }) => {
    configFake({ ...doc, server_packs: [] });
    await store().fetchConfig();
    expect(store().launcherUpdate).toEqual(offer);
    expect(store().selectedPackId).toBeNull();
  });

  it('a second fetch keeps the offer as the first one left it, so "Позже" holds for the run', async () => {
    configFake({ server_packs: [pack('a')], launcher_version: '0.3.0', launcher_download_url: 'https://x/setup.exe' });
    await store().fetchConfig();
    expect(store().launcherUpdate).not.toBeNull();
    store().setLauncherUpdate(null);
    await store().fetchConfig();
    expect(store().launcherUpdate).toBeNull();
    expect(store().packs.map((p) => p.id)).toEqual(['a']);
  });

  it.each([
    { why: 'no pack list', doc: { launcher_version: '0.3.0', launcher_download_url: 'https://x/s.exe' } },
    { why: 'not an object', doc: 'hello' },
    { why: 'null', doc: null },
  ])('takes nothing from a document with $why', async ({ doc }) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    configFake(doc);
    await store().fetchConfig();
    expect(store()).toMatchObject({ config: null, packs: [], launcherUpdate: null, selectedPackId: null });
  });

  it('an empty first id selects nothing; a failure half way keeps the packs already done', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const fake = configFake({ server_packs: [pack(''), pack('b'), pack('c')] });
    fake.handle('get_instance_info', ({ instanceId }) => {
      if (instanceId === 'b') throw 'refused';
      return { installed: false };
    });
    await store().fetchConfig();
    expect(store().selectedPackId).toBeNull();
    expect(store().packs).toHaveLength(3);
    expect(store().packStates).toEqual({ '': { status: 'not_installed', updateAvailable: false } });
  });

  it('a fetch that fails leaves everything empty', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const fake = configFake(null);
    fake.handle('fetch_config', () => {
      throw 'HTTP 404 Not Found http://127.0.0.1:9/config.json';
    });
    await store().fetchConfig();
    await settle();
    expect(store()).toMatchObject({ config: null, packs: [], packStates: {} });
    expect(fake.commands()).toEqual(['fetch_config']);
  });
});
