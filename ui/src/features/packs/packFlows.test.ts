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
    // The zip reader's reasons for a damaged archive, and an archive that is gone: a new download may mend them.
    { why: 'not a zip at all', text: 'Failed to extract ZIP: Not a zip archive', retry: true },
    { why: 'an inconsistent directory', text: 'Failed to extract ZIP: Zip archive inconsistent', retry: true },
    { why: 'a reason with detail after it', text: 'Failed to extract ZIP: Zip archive inconsistent: entry 3: invalid local header', retry: true },
    { why: 'a checksum mismatch', text: 'Failed to extract ZIP: CRC error', retry: true },
    { why: 'a truncated archive', text: 'Failed to extract ZIP: Premature end of file', retry: true },
    { why: 'bad compressed data', text: 'Failed to extract ZIP: Compressed data invalid', retry: true },
    { why: 'a zlib failure', text: 'Failed to extract ZIP: Zlib error: data error', retry: true },
    { why: 'a split archive', text: 'Failed to extract ZIP: Multi-disk zip archives not supported', retry: true },
    { why: 'the archive is gone', text: `File not found: ${ARCHIVE}`, retry: true },
    // Everything else would come back the same after a new download.
    { why: 'some other file is gone', text: 'File not found: C:\\elsewhere\\valley.zip', retry: false },
    { why: 'a full disk', text: 'Failed to extract ZIP: No space left on device (os error 28)', retry: false },
    { why: 'a restore over a colliding entry', text: 'Failed to extract ZIP: Not a directory', retry: false },
    { why: 'a Russian Windows refusal', text: 'Failed to extract ZIP: Доступ запрещён.', retry: false },
    { why: 'a read failure of the disk', text: 'Failed to extract ZIP: Read error: Input/output error', retry: false },
    { why: 'the guard', text: 'Failed to extract ZIP: unsafe zip entry path', retry: false },
    { why: 'another launcher', text: 'Failed to extract ZIP: Another launcher is changing this pack', retry: false },
  ])('$why', ({ text, retry }) => {
    expect(isRetryableExtractionFailure(text, ARCHIVE)).toBe(retry);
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
    fake.sequence('extract_zip', [{ reject: 'Failed to extract ZIP: CRC error' }, 'ok']);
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
      throw 'Failed to extract ZIP: CRC error';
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
    { why: 'a damaged archive is downloaded again, four times in all', text: 'Failed to extract ZIP: Premature end of file', downloads: 4, error: EXHAUSTED },
    { why: 'an archive that is gone too', text: `File not found: ${ARCHIVE}`, downloads: 4, error: EXHAUSTED },
    // The same archive would fail the same way: the player sees why at once.
    { why: 'a full disk, in Russian whatever the system speaks', text: 'Failed to extract ZIP: Диск полностью заполнен. (os error 39)', downloads: 1, error: 'На диске не хватает места — Failed to extract ZIP: Диск полностью заполнен. (os error 39)' },
    { why: 'a restore that collides with the archive', text: 'Failed to extract ZIP: Not a directory', downloads: 1 },
    { why: 'a system refusal in its own language', text: 'Failed to extract ZIP: Доступ запрещён.', downloads: 1 },
    { why: 'the guard refuses an entry', text: 'Failed to extract ZIP: unsafe zip entry path', downloads: 1 },
    {
      why: 'another launcher holds the pack',
      text: 'Failed to extract ZIP: Another launcher is changing this pack',
      downloads: 1,
      error: 'Сборку сейчас изменяет другой запущенный лаунчер — Failed to extract ZIP: Another launcher is changing this pack',
    },
  ];
  const flows = [
    { flow: 'install', run: () => installPack(P), packDeletes: 0 },
    { flow: 'reinstall', run: () => reinstallPack(P), packDeletes: 1 },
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
    // One removal before each new download, and one of the last archive once the flow has failed.
    expect({ downloads: count('download_file'), extractions: count('extract_zip'), removals: count('delete_file') }).toEqual({
      downloads,
      extractions: downloads,
      removals: downloads,
    });
    expect(fake.commands().at(-1)).toBe('delete_file');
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
    {
      why: 'a full disk ends in Russian, the backend text beside it',
      answers: Array(3).fill({ reject: 'There is not enough space on the disk. (os error 112)' }),
      launches: 3,
      retries: ['Ошибка запуска, пробуем снова... (1/3)', 'Ошибка запуска, пробуем снова... (2/3)'],
      end: { status: 'error', error: 'На диске не хватает места — There is not enough space on the disk. (os error 112)' },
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
    fake.sequence('extract_zip', [...Array(damaged).fill({ reject: 'Failed to extract ZIP: CRC error' }), 'ok']);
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

});

describe('replacing an installed pack', () => {
  it.each([
    { flow: 'clean update', run: () => updatePack(P, 'clean') },
    { flow: 'automatic update', run: () => updatePack(P, 'auto') },
    { flow: 'selective update', run: () => updatePack(P, 'selective', ['saves']) },
    { flow: 'reinstall', run: () => reinstallPack(P) },
  ])('$flow: a failed download touches nothing of the installed pack', async ({ run }) => {
    const fake = flowFake();
    fake.handle('download_file', () => {
      throw 'HTTP 404 Not Found';
    });
    store().setPackState('valley', { status: 'installed', updateAvailable: true });
    await run();
    expect(fake.commands()).toEqual(['get_launcher_dir', 'download_file']);
    expect(store().packStates.valley).toMatchObject({ status: 'error', error: 'HTTP 404 Not Found' });
    expect(store().downloadingPackId).toBeNull();
  });

  // A failure once the archive is here stops the flow, undoes nothing and leaves no archive behind.
  const fetched = ['get_launcher_dir', 'download_file'];
  it.each([
    { why: 'the backup fails', run: () => updatePack(P, 'auto'), failing: 'backup_instance', before: fetched },
    { why: 'the selective backup fails', run: () => updatePack(P, 'selective', ['saves']), failing: 'backup_selected', before: fetched },
    { why: 'the delete fails', run: () => updatePack(P, 'clean'), failing: 'delete_instance', before: fetched },
    { why: 'the version record of an update fails', run: () => updatePack(P, 'auto'), failing: 'set_installed_version', before: [...fetched, 'backup_instance', 'delete_instance', 'extract_zip'] },
    { why: 'the version record of an install fails', run: () => installPack(P), failing: 'set_installed_version', before: [...fetched, 'extract_zip'] },
  ])('$why', async ({ run, failing, before }) => {
    const fake = flowFake();
    fake.handle(failing, () => {
      throw 'Access is denied.';
    });
    await run();
    expect(fake.commands()).toEqual([...before, failing, 'delete_file']);
    expect(fake.calls.at(-1)?.args).toEqual({ path: ARCHIVE });
    expect(store().packStates.valley).toMatchObject({ status: 'error', error: 'Access is denied.' });
  });

  it('a failed archive removal leaves the failure that ended the flow', async () => {
    const fake = flowFake();
    fake.handle('backup_instance', () => {
      throw 'No space left on device (os error 28)';
    });
    fake.handle('delete_file', () => {
      throw 'The process cannot access the file';
    });
    await updatePack(P, 'auto');
    expect(fake.commands().at(-1)).toBe('delete_file');
    expect(store().packStates.valley).toMatchObject({ status: 'error', error: 'На диске не хватает места — No space left on device (os error 28)' });
    expect(store().downloadingPackId).toBeNull();
  });
});

describe('reinstall and delete', () => {
  it('reinstall removes the old files once the archive is here', async () => {
    const fake = flowFake();
    const states = recordStates('valley');
    await reinstallPack(P);
    expect(fake.commands()).toEqual(['get_launcher_dir', 'download_file', 'delete_instance', 'extract_zip', 'set_installed_version']);
    expect(states[0]).toEqual({ status: 'downloading', progress: { bytes: 0, total: 0, percent: 0 } });
    expect(store().packStates.valley).toMatchObject({ status: 'installed', updateAvailable: false });
    expect(store().downloadingPackId).toBeNull();
  });

  it('a reinstall whose removal fails unpacks nothing over the old version and drops its archive', async () => {
    const fake = flowFake();
    fake.handle('delete_instance', () => {
      throw 'No space left on device (os error 28)';
    });
    await reinstallPack(P);
    expect(fake.commands()).toEqual(['get_launcher_dir', 'download_file', 'delete_instance', 'delete_file']);
    expect(store().packStates.valley).toMatchObject({ status: 'error', error: 'На диске не хватает места — No space left on device (os error 28)' });
    expect(store().downloadingPackId).toBeNull();
  });

  it.each([
    { why: 'removed', failure: '', state: { status: 'not_installed' } },
    { why: 'refused', failure: 'Access is denied. (os error 5)', state: { status: 'error', error: 'Access is denied. (os error 5)' } },
    {
      why: 'held by another launcher',
      failure: 'Another launcher is changing this pack',
      state: { status: 'error', error: 'Сборку сейчас изменяет другой запущенный лаунчер — Another launcher is changing this pack' },
    },
  ])('delete: $why', async ({ failure, state }) => {
    const fake = flowFake();
    if (failure)
      fake.handle('delete_instance', () => {
        throw failure;
      });
    store().setPackState('valley', { status: 'installed', updateAvailable: false });
    await deletePack(P);
    expect(fake.calls).toEqual([{ cmd: 'delete_instance', args: { instanceId: 'valley' } }]);
    expect(store().packStates.valley).toMatchObject(state);
  });
});
