// The pack flows, settings and console driven through the screen against the fake backend.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import type { Scenario } from '../test-support/scenario';
import { calls, emit, fixtureConfig, openPage, pageErrors, screenshot, useBrowser, type FakeInPage } from './harness';

const files = useBrowser();

const DIR = 'C:\\Users\\player\\AppData\\Roaming\\.quarn_launcher';
const ARCHIVE = `${DIR}\\temp\\valley.zip`;
const account = { accessToken: 'at-1', clientToken: 'ct-1', accountId: 'uuid-1', accountName: 'kestrel' };

async function open(scenario: Partial<Scenario> = {}): Promise<Page> {
  const page = await openPage(
    files.browser(),
    files.server().origin,
    {
      config: { ...fixtureConfig(files.server().origin), launcher_version: '0.2.0' },
      launcherDir: DIR,
      settings: account,
      ...scenario,
    },
    { fakeClock: true },
  );
  await page.locator('[data-testid="sidebar"] [data-pack-id="valley"]').waitFor();
  return page;
}

const button = (page: Page) => page.getByTestId('main-button');
const status = (page: Page) => page.getByTestId('status-text');
// The commands after start-up, in order.
async function flowCommands(page: Page): Promise<string[]> {
  const all = (await calls(page)).map((c) => c.cmd);
  const startUp = new Set(['fetch_config', 'get_launcher_version', 'load_settings', 'refresh_account', 'save_settings', 'get_instance_info', 'get_installed_version']);
  return all.filter((c) => !startUp.has(c));
}

// The download answers only after it has sent its progress, as the backend does.
async function scriptDownload(page: Page) {
  await page.evaluate(() => {
    const fake = (window as unknown as { __fake: FakeInPage }).__fake;
    fake.handle('download_file', async ({ destPath }) => {
      for (const percent of [10, 55, 100]) {
        fake.emit('download-progress', { bytes: percent * 1000, eta: 3, percent, speed: 1_048_576, steps: [{ name: 'Загрузка сборки', percent, status: 'active' }], total: 100_000 });
        await new Promise((r) => setTimeout(r, 30));
      }
      return destPath;
    });
  });
}

describe('pack flows', () => {
  it('installs a pack, retrying the extraction of a damaged archive', async () => {
    const page = await open();
    await scriptDownload(page);
    await page.evaluate(() => {
      const fake = (window as unknown as { __fake: FakeInPage }).__fake;
      fake.sequence('extract_zip', [{ reject: 'Failed to extract ZIP: Premature end of file' }, 'ok']);
      fake.handle('set_installed_version', () => fake.hold('recorded'));
    });
    expect(await button(page).textContent()).toBe('СКАЧАТЬ');
    expect(await status(page).textContent()).toBe('Сборка не установлена');
    await button(page).click();
    await expect.poll(() => flowCommands(page)).toEqual([
      'get_launcher_dir', 'download_file', 'extract_zip', 'delete_file', 'download_file', 'extract_zip', 'set_installed_version',
    ]);
    expect(await button(page).isDisabled()).toBe(true);
    expect(await status(page).textContent()).toBe('Загрузка...');
    await screenshot(page, 'flow-install-downloading');
    await page.evaluate(() => (window as unknown as { __fake: FakeInPage }).__fake.release('recorded'));
    await expect.poll(() => button(page).textContent()).toBe('ИГРАТЬ');
    const sent = await calls(page);
    expect(sent.filter((c) => c.cmd === 'download_file').map((c) => c.args)).toEqual([
      { url: `${files.server().origin}/fixtures/valley.zip`, destPath: ARCHIVE },
      { url: `${files.server().origin}/fixtures/valley.zip`, destPath: ARCHIVE },
    ]);
    expect(sent.find((c) => c.cmd === 'delete_file')?.args).toEqual({ path: ARCHIVE });
    expect(sent.find((c) => c.cmd === 'set_installed_version')?.args).toEqual({ instanceId: 'valley', version: '1.2.0' });
    expect(await status(page).textContent()).toBe('Запуск с Forge 1.20.1');
    expect(pageErrors(page)).toEqual([]);
    await page.close();
  });

  it.each([
    {
      kind: 'clean',
      entry: 'Чистое обновление',
      backup: [],
      steps: ['скачивание новой версии...', 'Загрузка...', 'удаление старых файлов...', 'скачивание новой версии...'],
    },
    {
      kind: 'auto',
      entry: 'Автоматический бекап',
      backup: ['backup_instance'],
      steps: ['скачивание новой версии...', 'Загрузка...', 'бекап...', 'удаление старых файлов...', 'восстановление данных...'],
    },
  ])('updates with the $kind backup', async ({ entry, backup, steps }) => {
    const page = await open({ instances: { valley: { installed: true, recorded: '1.1.0' } } });
    await scriptDownload(page);
    // Every text the status line shows, in order.
    await page.evaluate(() => {
      const line = document.querySelector('[data-testid="status-text"]')!;
      const seen: string[] = [];
      (window as unknown as { __seen: string[] }).__seen = seen;
      new MutationObserver(() => {
        if (seen.at(-1) !== line.textContent) seen.push(line.textContent ?? '');
      }).observe(line, { childList: true, characterData: true, subtree: true });
    });
    expect(await button(page).textContent()).toBe('ОБНОВИТЬ');
    expect(await status(page).textContent()).toBe('Доступно обновление до v1.2.0');
    await button(page).click();
    await page.getByTestId('update-menu').waitFor();
    await screenshot(page, 'flow-update-menu');
    await page.getByRole('button', { name: new RegExp(entry) }).click();
    await expect.poll(() => button(page).textContent()).toBe('ИГРАТЬ');
    expect(await flowCommands(page)).toEqual([
      'get_launcher_dir', 'download_file', ...backup, 'delete_instance', 'extract_zip', 'set_installed_version',
    ]);
    expect(await page.getByTestId('update-menu').count()).toBe(0);
    // The download first, its progress as it arrives, then the steps that touch the pack.
    const seen = await page.evaluate(() => (window as unknown as { __seen: string[] }).__seen);
    expect(seen.slice(0, -1)).toEqual(steps.map((s) => (s === 'Загрузка...' ? s : `${entry}: ${s}`)));
    await page.close();
  });

  it('updates with a selective backup of the names left checked', async () => {
    const page = await open({
      instances: { valley: { installed: true, recorded: '1.1.0' } },
      entries: { valley: [{ name: 'saves', is_dir: true }, { name: 'screenshots', is_dir: true }, { name: 'options.txt', is_dir: false }] },
    });
    await button(page).click();
    await page.getByRole('button', { name: /Выборочный бекап/ }).click();
    const dialog = page.getByTestId('selective-dialog');
    await dialog.getByText('options.txt').waitFor();
    const boxes = dialog.locator('input[type="checkbox"]');
    expect(await boxes.evaluateAll((els) => els.map((e) => (e as HTMLInputElement).checked))).toEqual([true, true, true]);
    await dialog.getByText('screenshots').click();
    await dialog.getByText('saves').click();
    await dialog.getByText('saves').click();
    await screenshot(page, 'flow-selective-dialog');
    await dialog.getByRole('button', { name: 'Обновить' }).click();
    await expect.poll(() => button(page).textContent()).toBe('ИГРАТЬ');
    const sent = await calls(page);
    // A name checked again goes to the end of the list.
    expect(sent.find((c) => c.cmd === 'backup_selected')?.args).toEqual({ instanceId: 'valley', items: ['options.txt', 'saves'] });
    expect(await flowCommands(page)).toEqual([
      'list_instance_entries', 'get_launcher_dir', 'download_file', 'backup_selected', 'delete_instance', 'extract_zip', 'set_installed_version',
    ]);
    await page.close();
  });

  it('reinstalls and deletes from the pack menu, and opens the folder', async () => {
    const page = await open({ instances: { valley: { installed: true, recorded: '1.2.0' } } });
    await page.getByTestId('pack-menu-button').click();
    await screenshot(page, 'flow-pack-menu');
    await page.getByRole('button', { name: 'Открыть папку сборки' }).click();
    await page.getByTestId('pack-menu-button').click();
    await page.getByRole('button', { name: 'Переустановить сборку' }).click();
    await expect.poll(() => flowCommands(page)).toEqual([
      'open_instance_folder', 'get_launcher_dir', 'download_file', 'delete_instance', 'extract_zip', 'set_installed_version',
    ]);
    await expect.poll(() => button(page).textContent()).toBe('ИГРАТЬ');
    await page.getByTestId('pack-menu-button').click();
    await page.getByRole('button', { name: 'Удалить сборку' }).click();
    await expect.poll(() => button(page).textContent()).toBe('СКАЧАТЬ');
    expect((await flowCommands(page)).slice(-1)).toEqual(['delete_instance']);
    await page.close();
  });

  it('plays after a failing first launch, follows the game, and shows its exit code', async () => {
    const page = await open({ instances: { valley: { installed: true, recorded: '1.2.0' } }, settings: { ...account, showConsole: true } });
    await page.evaluate(() => {
      const fake = (window as unknown as { __fake: FakeInPage }).__fake;
      let attempt = 0;
      fake.handle('launch_minecraft', async () => {
        attempt += 1;
        if (attempt === 1) throw 'Failed to start Java: No such file or directory (os error 2)';
        await fake.hold('second-launch');
        fake.emit('minecraft-started', 4242);
        return { pid: 4242 };
      });
    });
    await button(page).click();
    await expect.poll(() => status(page).textContent()).toBe('Ошибка запуска, пробуем снова... (1/3)');
    await page.clock.runFor(2000);
    await expect.poll(async () => (await calls(page)).filter((c) => c.cmd === 'launch_minecraft').length).toBe(2);
    await page.evaluate(() => (window as unknown as { __fake: FakeInPage }).__fake.release('second-launch'));
    // The setting opens the console as the game starts.
    await page.getByTestId('console-overlay').waitFor();
    await emit(page, 'minecraft-output', '[main/INFO]: Loading Minecraft 1.20.1 with Forge');
    await emit(page, 'minecraft-output', '\tat   spaced    line');
    await expect.poll(() => page.getByTestId('console-line').count()).toBe(2);
    expect(await page.getByTestId('console-line').nth(1).evaluate((e) => e.textContent)).toBe('\tat   spaced    line');
    await screenshot(page, 'flow-console');
    await page.getByTestId('console-close').click();
    expect(await button(page).textContent()).toBe('ИГРА ИДЕТ...');
    expect(await status(page).textContent()).toBe('Minecraft запущен');
    const launches = (await calls(page)).filter((c) => c.cmd === 'launch_minecraft');
    expect(launches).toHaveLength(2);
    expect(launches[1].args).toEqual({
      params: { instanceId: 'valley', username: 'kestrel', accessToken: 'at-1', uuid: 'uuid-1', minMemory: 1024, maxMemory: 4096, launchArgs: '' },
    });
    await emit(page, 'minecraft-exit', 1);
    await expect.poll(() => button(page).textContent()).toBe('ОШИБКА');
    expect(await page.getByTestId('error-text').textContent()).toBe('Minecraft exit code 1');
    expect(await status(page).textContent()).toBe('Ошибка: Minecraft exit code 1');
    await screenshot(page, 'flow-exit-error');
    expect(pageErrors(page)).toEqual([]);
    await page.close();
  });
});

describe('signing in to play', () => {
  it('ВОЙТИ opens the account dialog with the sign-in text, and signing in saves the account', async () => {
    const page = await open({ instances: { valley: { installed: true, recorded: '1.2.0' } }, settings: {} });
    await page.evaluate(() => {
      const fake = (window as unknown as { __fake: FakeInPage }).__fake;
      fake.handle('authenticate', () => ({ accessToken: 'at-9', clientToken: 'ct-9', selectedProfile: { id: 'uuid-9', name: 'steve' } }));
    });
    await expect.poll(() => button(page).textContent()).toBe('ВОЙТИ');
    await button(page).click();
    await page.getByTestId('account-dialog').waitFor();
    expect(await page.getByTestId('error-text').textContent()).toBe('Войдите в аккаунт, чтобы играть (нажмите на имя в шапке).');
    expect(await flowCommands(page)).not.toContain('launch_minecraft');
    await page.getByTestId('login-field').fill('steve');
    await page.getByTestId('password-field').fill('secret');
    await page.getByTestId('password-field').press('Enter');
    await page.getByTestId('account-card').waitFor();
    await screenshot(page, 'account-signed-in');
    await page.getByTestId('account-close').click();
    expect(await page.getByTestId('account-label').textContent()).toBe('steve');
    // The refused start stays an error until the next start of the launcher derives the state anew.
    expect(await button(page).textContent()).toBe('ОШИБКА');
    const saved = (await calls(page)).filter((c) => c.cmd === 'save_settings').map((c) => c.args.settings as Record<string, string>);
    expect(saved.at(-1)).toMatchObject({ accountName: 'steve', accountId: 'uuid-9', accessToken: 'at-9' });
    expect(JSON.stringify(saved)).not.toContain('secret');
    await page.close();
  });
});

describe('settings and console', () => {
  it('saves memory, console switch and arguments; cancel changes nothing', async () => {
    const page = await open();
    await page.getByTitle('Настройки').click();
    const dialog = page.getByTestId('settings-dialog');
    await dialog.getByTestId('max-memory').fill('2048');
    await dialog.getByTestId('min-memory').fill('3072');
    // The minimum took the maximum along.
    expect(await dialog.getByTestId('max-memory-label').textContent()).toBe('Максимальная память: 3072MB');
    await dialog.getByTestId('show-console').click();
    await dialog.getByTestId('launch-args').fill('  -XX:+UseG1GC ');
    await screenshot(page, 'settings-dialog');
    await dialog.getByRole('button', { name: 'Отмена' }).click();
    expect(await page.getByTestId('settings-dialog').count()).toBe(0);
    expect((await calls(page)).filter((c) => c.cmd === 'save_settings')).toHaveLength(1); // the refresh's save only

    await page.getByTitle('Настройки').click();
    expect(await dialog.getByTestId('min-memory-label').textContent()).toBe('Минимальная память: 1024MB');
    await dialog.getByTestId('min-memory').fill('2048');
    await dialog.getByTestId('show-console').click();
    await dialog.getByTestId('launch-args').fill('  -XX:+UseG1GC ');
    await dialog.getByTestId('settings-save').click();
    await expect.poll(async () => (await calls(page)).filter((c) => c.cmd === 'save_settings').length).toBe(2);
    const saved = (await calls(page)).filter((c) => c.cmd === 'save_settings')[1].args;
    expect(saved).toEqual({
      settings: {
        nickname: 'Player', minMemory: 2048, maxMemory: 4096, showConsole: true, launchArgs: '  -XX:+UseG1GC ',
        accessToken: 'at-1', clientToken: 'ct-1', accountId: 'uuid-1', accountName: 'kestrel',
      },
    });
    await page.close();
  });

  it('stays responsive and at the newest line through a flood of output', async () => {
    const page = await open();
    await page.getByTestId('console-button').click();
    expect(await page.getByTestId('console-log').textContent()).toBe('Нет сообщений');
    const elapsed = await page.evaluate(async () => {
      const fake = (window as unknown as { __fake: FakeInPage }).__fake;
      const started = performance.now();
      for (let i = 1; i <= 30000; i += 1) {
        fake.emit('minecraft-output', `[Worker-${i % 8}/INFO]: line ${i}`);
        if (i % 1000 === 0) await new Promise((r) => setTimeout(r, 0));
      }
      return performance.now() - started;
    });
    expect(elapsed).toBeLessThan(15000);
    await expect.poll(() => page.getByTestId('console-line').last().textContent()).toBe('[Worker-0/INFO]: line 30000');
    expect(await page.getByTestId('console-line').count()).toBe(500);
    expect(await page.getByTestId('console-line').first().textContent()).toBe('[Worker-5/INFO]: line 29501');
    // The end marker is in view.
    await expect
      .poll(() =>
        page.getByTestId('console-log').evaluate((log) => {
          const end = log.querySelector('[data-testid="console-end"]')!.getBoundingClientRect();
          const box = log.getBoundingClientRect();
          return end.bottom >= box.top && end.bottom <= box.bottom;
        }),
      )
      .toBe(true);
    await screenshot(page, 'console-flood');
    await page.getByTestId('console-clear').click();
    await expect.poll(() => page.getByTestId('console-log').textContent()).toBe('Нет сообщений');
    await page.close();
  });
});
