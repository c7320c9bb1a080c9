import { afterEach, describe, expect, it, vi } from 'vitest';
import type { PackRecord } from '../../api/types';
import { installFake, pack } from '../../test/fake';
import { useLauncherStore, type PackState } from '../../store/useLauncherStore';
import { deletePack, installPack, isRetryableExtractionFailure, playPack, reinstallPack, updatePack } from './packFlows';

const store = () => useLauncherStore.getState();
afterEach(() => {
  vi.useRealTimers();
});
const DIR = 'C:\\Users\\p\\AppData\\Roaming\\.quarn_launcher';
const ARCHIVE = `${DIR}\\temp\\valley.zip`;
const P = pack('valley', '1.2.0') as PackRecord;
const account = { name: 'Steve', id: 'uuid-1', accessToken: 'at-1', clientToken: 'ct-1' };

function flowFake() {
  const fake = installFake();
  fake.handle('get_launcher_dir', () => DIR);
  fake.handle('download_file', ({ destPath }) => destPath);
  fake.handle('extract_zip', () => `${DIR}\\instances\\valley`);
  for (const cmd of ['delete_file', 'delete_instance', 'set_installed_version']) fake.handle(cmd, () => null);
  for (const cmd of ['backup_instance', 'backup_selected', 'restore_backup']) fake.handle(cmd, () => 2);
  fake.handle('launch_minecraft', () => ({ pid: 7 }));
  return fake;
}

// Every state the pack passes through, in order.
function recordStates(id: string): PackState[] {
  const seen: PackState[] = [];
  useLauncherStore.subscribe((s, old) => {
    if (s.packStates[id] !== old.packStates[id]) seen.push(s.packStates[id]);
  });
  return seen;
}
// The messages shown, each once for as long as it stays.
const messages = (states: PackState[]) =>
  states.map((s) => s.launchProgress?.message).filter((m, i, all) => m && m !== all[i - 1]);

describe('extraction retry rule', () => {
  it.each([
    // A damaged or unreadable archive: a new download may mend it.
    ['Failed to extract ZIP: invalid Zip archive: Could not find EOCD', true],
    ['File not found: C:\\data\\temp\\valley.zip', true],
    ['corrupt HEADER', true],
    ['Повреждённый архив', true],
    ['the END', true],
    // The patterns ignore case, so "send" holds "END".
    ['could not send data', true],
    ['Access is denied. (os error 5)', false],
  ])('%s -> %s', (text, retry) => {
    expect(isRetryableExtractionFailure(text)).toBe(retry);
  });
});

describe('install', () => {
  it('downloads into temp, extracts, records the version and ends installed', async () => {
    const fake = flowFake();
    const states = recordStates('valley');
    await installPack(P);
    expect(fake.calls).toEqual([
      { cmd: 'get_launcher_dir', args: {} },
      { cmd: 'download_file', args: { url: 'https://packs.test/valley.zip', destPath: ARCHIVE } },
      { cmd: 'extract_zip', args: { zipPath: ARCHIVE, instanceId: 'valley' } },
      { cmd: 'set_installed_version', args: { instanceId: 'valley', version: '1.2.0' } },
    ]);
    expect(states[0]).toEqual({ status: 'downloading', progress: { bytes: 0, total: 0, percent: 0 } });
    expect(store().packStates.valley).toMatchObject({ status: 'installed', updateAvailable: false });
    expect(store().downloadingPackId).toBeNull();
  });

  it('succeeds on a later attempt after one damaged archive', async () => {
    const fake = flowFake();
    fake.sequence('extract_zip', [{ reject: 'Failed to extract ZIP: bad header' }, 'ok']);
    await installPack(P);
    expect(fake.commands()).toEqual([
      'get_launcher_dir', 'download_file', 'extract_zip', 'delete_file', 'download_file', 'extract_zip', 'set_installed_version',
    ]);
    expect(store().packStates.valley.status).toBe('installed');
  });

  it.each([
    { why: 'a download failure is never retried', cmd: 'download_file', text: 'HTTP 404 Not Found', downloads: 1 },
  ])('$why', async ({ cmd, text, downloads }) => {
    const fake = flowFake();
    fake.handle(cmd, () => {
      throw text;
    });
    await installPack(P);
    expect(fake.commands().filter((c) => c === 'download_file')).toHaveLength(downloads);
    expect(store().packStates.valley).toMatchObject({ status: 'error', error: text });
  });

  it('a failing archive removal before a retry ends the flow with its text', async () => {
    const fake = flowFake();
    fake.handle('extract_zip', () => {
      throw 'Failed to extract ZIP: x';
    });
    fake.handle('delete_file', () => {
      throw 'The process cannot access the file';
    });
    await installPack(P);
    expect(fake.commands().filter((c) => c === 'download_file')).toHaveLength(1);
    expect(store().packStates.valley.error).toBe('The process cannot access the file');
  });
});

describe('downloading again after a failed extraction', () => {
  const EXHAUSTED = 'Не удалось скачать и распаковать сборку после повторных попыток';
  const rows = [
    { why: 'a damaged archive is downloaded again, four times in all', text: 'Failed to extract ZIP: invalid Zip archive', downloads: 4, error: EXHAUSTED },
    { why: 'an unreadable archive path too', text: 'File not found: C:\\data\\temp\\valley.zip', downloads: 4, error: EXHAUSTED },
    // The same archive would fail the same way: the player sees why at once.
    { why: 'a full disk on Linux', text: 'Failed to extract ZIP: No space left on device (os error 28)', downloads: 1 },
    { why: 'a full disk on English Windows', text: 'Failed to extract ZIP: There is not enough space on the disk.', downloads: 1 },
    { why: 'a full disk on Russian Windows', text: 'Failed to extract ZIP: Недостаточно места на диске.', downloads: 1 },
    { why: 'the guard refuses an entry', text: 'Failed to extract ZIP: unsafe zip entry path', downloads: 1 },
    { why: 'a failure that names no archive', text: 'Access is denied. (os error 5)', downloads: 1 },
  ];
  const flows = [
    { flow: 'install', run: () => installPack(P), packDeletes: 0 },
    { flow: 'automatic update', run: () => updatePack(P, 'auto'), packDeletes: 1 },
    { flow: 'clean update', run: () => updatePack(P, 'clean'), packDeletes: 1 },
  ];
  it.each(flows.flatMap((f) => rows.map((r) => ({ ...f, ...r }))))('$flow: $why', async ({ run, packDeletes, text, downloads, error }) => {
    const fake = flowFake();
    fake.handle('extract_zip', () => {
      throw text;
    });
    await run();
    const count = (cmd: string) => fake.commands().filter((c) => c === cmd).length;
    expect({ downloads: count('download_file'), extractions: count('extract_zip'), removals: count('delete_file') }).toEqual({
      downloads,
      extractions: downloads,
      removals: downloads === 4 ? 4 : 0,
    });
    // Only the archive is removed between attempts; the pack is deleted once, before the first extraction.
    expect(fake.calls.filter((c) => c.cmd === 'delete_file').every((c) => c.args.path === ARCHIVE)).toBe(true);
    expect(count('delete_instance')).toBe(packDeletes);
    expect(count('set_installed_version')).toBe(0);
    expect(store().packStates.valley).toMatchObject({ status: 'error', error: error ?? text });
    expect(store().downloadingPackId).toBeNull();
  });
});

describe('play', () => {
  it('without an account shows the sign-in text, opens the account dialog and launches nothing', async () => {
    const fake = flowFake();
    await playPack(P);
    expect(fake.commands()).toEqual([]);
    expect(store().packStates.valley).toEqual({ status: 'error', error: 'Войдите в аккаунт, чтобы играть (нажмите на имя в шапке).' });
    expect(store().showAccount).toBe(true);
    expect(store().runningPackId).toBe('valley');
  });

  it('sends the account and the settings, never a Java path, and ends running without progress', async () => {
    const fake = flowFake();
    useLauncherStore.setState({ account, settings: { ...store().settings, minMemory: 2048, maxMemory: 6144, launchArgs: '-Dx=1' } });
    const states = recordStates('valley');
    await playPack(P);
    expect(fake.calls).toEqual([
      {
        cmd: 'launch_minecraft',
        args: { params: { instanceId: 'valley', username: 'Steve', accessToken: 'at-1', uuid: 'uuid-1', minMemory: 2048, maxMemory: 6144, launchArgs: '-Dx=1' } },
      },
    ]);
    expect(states[0]).toEqual({ status: 'running', launchProgress: { message: 'Подготовка...', indeterminate: true } });
    expect(store().packStates.valley).toEqual({ status: 'running' });
    expect(store().runningPackId).toBe('valley');
  });

  it.each([
    { why: 'one failure, then the game starts', answers: [{ reject: 'Failed to start Java: x' }, { pid: 1 }], launches: 2, retries: ['Ошибка запуска, пробуем снова... (1/3)'], end: { status: 'running' }, running: 'valley' },
    {
      why: 'three failures end in the third text',
      answers: [{ reject: 'first' }, { reject: 'second' }, { reject: 'Instance not installed' }],
      launches: 3,
      retries: ['Ошибка запуска, пробуем снова... (1/3)', 'Ошибка запуска, пробуем снова... (2/3)'],
      end: { status: 'error', error: 'Instance not installed' },
      running: null,
    },
  ])('launch retries: $why', async ({ answers, launches, retries, end, running }) => {
    vi.useFakeTimers();
    const fake = flowFake();
    fake.sequence('launch_minecraft', answers);
    useLauncherStore.setState({ account });
    const states = recordStates('valley');
    const played = playPack(P);
    await vi.runAllTimersAsync();
    await played;
    expect(fake.commands()).toEqual(Array(launches).fill('launch_minecraft'));
    expect(messages(states)).toEqual(['Подготовка...', ...retries]);
    expect(store().packStates.valley).toMatchObject(end);
    // A started game drops its progress ("ИГРА ИДЕТ..."); a failed one keeps the last retry note under "error".
    expect('launchProgress' in store().packStates.valley).toBe(end.status === 'error');
    expect(store().runningPackId).toBe(running);
  });
});

describe('pauses between launch attempts', () => {
  it('waits 2 s before the second attempt and 5 s before the third, showing the retry message meanwhile', async () => {
    vi.useFakeTimers();
    const fake = flowFake();
    fake.handle('launch_minecraft', () => {
      throw 'HTTP 503 Service Unavailable';
    });
    useLauncherStore.setState({ account });
    const played = playPack(P);
    const launches = () => fake.commands().filter((c) => c === 'launch_minecraft').length;
    const shown = () => store().packStates.valley.launchProgress?.message;
    const rows = [
      // after this many ms in all: launches so far, and the message on screen
      { at: 0, launches: 1, message: 'Ошибка запуска, пробуем снова... (1/3)' },
      { at: 1999, launches: 1, message: 'Ошибка запуска, пробуем снова... (1/3)' },
      { at: 2000, launches: 2, message: 'Ошибка запуска, пробуем снова... (2/3)' },
      { at: 6999, launches: 2, message: 'Ошибка запуска, пробуем снова... (2/3)' },
      { at: 7000, launches: 3, message: 'Ошибка запуска, пробуем снова... (2/3)' },
    ];
    let now = 0;
    for (const row of rows) {
      await vi.advanceTimersByTimeAsync(row.at - now);
      now = row.at;
      expect({ at: row.at, launches: launches(), message: shown() }).toEqual(row);
    }
    await played;
    expect(store().packStates.valley).toMatchObject({ status: 'error', error: 'HTTP 503 Service Unavailable' });
  });
});

describe('update', () => {
  const fetch = ['get_launcher_dir', 'download_file'];
  it.each([
    {
      why: 'clean',
      kind: 'clean' as const,
      commands: [...fetch, 'delete_instance', 'extract_zip', 'set_installed_version'],
      steps: ['скачивание новой версии...', 'удаление старых файлов...', 'скачивание новой версии...'],
    },
    {
      why: 'auto',
      kind: 'auto' as const,
      commands: [...fetch, 'backup_instance', 'delete_instance', 'extract_zip', 'set_installed_version'],
      steps: ['скачивание новой версии...', 'бекап...', 'удаление старых файлов...', 'восстановление данных...'],
    },
    {
      why: 'selective',
      kind: 'selective' as const,
      commands: [...fetch, 'backup_selected', 'delete_instance', 'extract_zip', 'set_installed_version'],
      steps: ['скачивание новой версии...', 'бекап...', 'удаление старых файлов...', 'восстановление данных...'],
    },
    {
      why: 'auto, downloading again after a damaged archive',
      kind: 'auto' as const,
      damaged: 1,
      commands: [...fetch, 'backup_instance', 'delete_instance', 'extract_zip', 'delete_file', 'download_file', 'extract_zip', 'set_installed_version'],
      steps: ['скачивание новой версии...', 'бекап...', 'удаление старых файлов...', 'восстановление данных...', 'скачивание новой версии...', 'восстановление данных...'],
    },
  ])('$why: the archive comes first, then the commands and step messages in order', async ({ kind, damaged = 0, commands, steps }) => {
    const fake = flowFake();
    fake.sequence('extract_zip', [...Array(damaged).fill({ reject: 'Failed to extract ZIP: bad header' }), 'ok']);
    store().setPackState('valley', { status: 'installed', updateAvailable: true });
    const states = recordStates('valley');
    await updatePack(P, kind, ['saves', '', 'options.txt']);
    expect(fake.commands()).toEqual(commands);
    const label = { clean: 'Чистое обновление', auto: 'Автоматический бекап', selective: 'Выборочный бекап' }[kind];
    expect(messages(states)).toEqual(steps.map((s) => `${label}: ${s}`));
    expect(store().packStates.valley).toEqual({ status: 'installed', updateAvailable: false });
    expect(store().downloadingPackId).toBeNull();
    if (kind === 'selective')
      expect(fake.calls.find((c) => c.cmd === 'backup_selected')?.args).toEqual({ instanceId: 'valley', items: ['saves', 'options.txt'] });
  });

  it('a selective update with nothing checked fails before any command', async () => {
    const fake = flowFake();
    store().setPackState('valley', { status: 'installed', updateAvailable: true });
    await updatePack(P, 'selective', ['']);
    expect(fake.commands()).toEqual([]);
    expect(store().packStates.valley).toMatchObject({ status: 'error', error: 'Не выбрано ни одного файла для сохранения' });
    expect(store().downloadingPackId).toBeNull();
  });

  it.each(['clean', 'auto', 'selective'] as const)('%s: a failed download touches nothing of the installed pack', async (kind) => {
    const fake = flowFake();
    fake.handle('download_file', () => {
      throw 'HTTP 404 Not Found';
    });
    store().setPackState('valley', { status: 'installed', updateAvailable: true });
    await updatePack(P, kind, ['saves']);
    expect(fake.commands()).toEqual(['get_launcher_dir', 'download_file']);
    expect(store().packStates.valley).toMatchObject({ status: 'error', error: 'HTTP 404 Not Found' });
    expect(store().downloadingPackId).toBeNull();
  });

  it('a failure after the download stops there and undoes nothing', async () => {
    const fake = flowFake();
    fake.handle('delete_instance', () => {
      throw 'Access is denied. (os error 5)';
    });
    store().setPackState('valley', { status: 'installed', updateAvailable: true });
    await updatePack(P, 'auto');
    expect(fake.commands()).toEqual(['get_launcher_dir', 'download_file', 'backup_instance', 'delete_instance']);
    expect(store().packStates.valley).toMatchObject({ status: 'error', error: 'Access is denied. (os error 5)' });
  });
});

describe('reinstall and delete', () => {
  it('reinstall goes on when removing the old files fails', async () => {
    const fake = flowFake();
    fake.handle('delete_instance', () => {
      throw 'busy';
    });
    await reinstallPack(P);
    expect(fake.commands()).toEqual(['delete_instance', 'get_launcher_dir', 'download_file', 'extract_zip', 'set_installed_version']);
    expect(store().packStates.valley).toMatchObject({ status: 'installed', updateAvailable: false });
  });

  it.each([
    { fails: false, state: { status: 'not_installed' } },
    { fails: true, state: { status: 'error', error: 'Access is denied. (os error 5)' } },
  ])('delete (failing: $fails)', async ({ fails, state }) => {
    const fake = flowFake();
    if (fails)
      fake.handle('delete_instance', () => {
        throw 'Access is denied. (os error 5)';
      });
    store().setPackState('valley', { status: 'installed', updateAvailable: false });
    await deletePack(P);
    expect(fake.calls).toEqual([{ cmd: 'delete_instance', args: { instanceId: 'valley' } }]);
    expect(store().packStates.valley).toMatchObject(state);
  });
});
