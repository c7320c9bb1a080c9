// "ОШИБКА" is never a dead end: a press runs the failed action again, whichever it was, with real clicks against
// the fake backend.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import type { Scenario } from '../test-support/scenario';
import { calls, emit, fixtureConfig, openPage, pageErrors, screenshot, useBrowser, type FakeInPage } from './harness';
import { signIn } from './accountSteps';

const files = useBrowser();

const account = { accessToken: 'at-1', clientToken: 'ct-1', accountId: 'uuid-1', accountName: 'kestrel' };
const installed = (recorded: string) => ({ valley: { installed: true, recorded } });
const START_UP = new Set(['fetch_config', 'get_launcher_version', 'load_settings', 'refresh_account', 'save_settings', 'get_instance_info', 'get_installed_version']);

async function open(scenario: Partial<Scenario>): Promise<Page> {
  const page = await openPage(
    files.browser(),
    files.server().origin,
    { config: { ...fixtureConfig(files.server().origin), launcher_version: '0.2.0' }, settings: account, ...scenario },
    { fakeClock: true },
  );
  await page.locator('[data-pack-id="valley"]').waitFor();
  return page;
}

const button = (page: Page) => page.getByTestId('main-button');
const flowCommands = async (page: Page) => (await calls(page)).map((c) => c.cmd).filter((c) => !START_UP.has(c));
async function failFirst(page: Page, cmd: string, text: string, times = 1) {
  await page.evaluate(
    ([cmd, text, times]) => (window as unknown as { __fake: FakeInPage }).__fake.failNext(cmd as string, text as string, times as number),
    [cmd, text, times] as const,
  );
}

async function pressAndExpect(page: Page, label: string) {
  await button(page).click();
  await expect.poll(() => button(page).textContent()).toBe(label);
}


describe('a press on ОШИБКА runs the failed action again', () => {
  it.each([
    {
      failure: 'a download during the install',
      scenario: {},
      fail: ['download_file', 'HTTP 503 Service Unavailable http://127.0.0.1/fixtures/valley.zip'],
      start: async (page: Page) => button(page).click(),
      commands: ['get_launcher_dir', 'download_file', 'get_launcher_dir', 'download_file', 'extract_zip', 'set_installed_version'],
      after: 'ИГРАТЬ',
    },
    {
      failure: 'the extraction of a selective update',
      scenario: { instances: installed('1.1.0'), entries: { valley: [{ name: 'saves', is_dir: true }, { name: 'options.txt', is_dir: false }] } },
      fail: ['extract_zip', 'Failed to extract ZIP: No space left on device (os error 28)'],
      shown: 'На диске не хватает места — Failed to extract ZIP: No space left on device (os error 28)',
      start: async (page: Page) => {
        await button(page).click();
        await page.getByRole('button', { name: /Выборочный бекап/ }).click();
        const dialog = page.getByTestId('selective-dialog');
        await dialog.getByText('options.txt').click();
        await dialog.getByRole('button', { name: 'Обновить' }).click();
      },
      // The failed run removes its archive; the next downloads it again.
      commands: [
        'list_instance_entries',
        ...['get_launcher_dir', 'download_file', 'backup_selected', 'delete_instance', 'extract_zip', 'delete_file'],
        ...['get_launcher_dir', 'download_file', 'backup_selected', 'delete_instance', 'extract_zip', 'set_installed_version'],
      ],
      after: 'ИГРАТЬ',
    },
    {
      failure: 'a delete from the pack menu',
      scenario: { instances: installed('1.2.0') },
      fail: ['delete_instance', 'Access is denied. (os error 5)'],
      start: async (page: Page) => {
        await page.getByTestId('pack-menu-button').click();
        await page.getByRole('button', { name: 'Удалить сборку' }).click();
      },
      commands: ['delete_instance', 'delete_instance'],
      after: 'СКАЧАТЬ',
    },
  ])('after $failure', async ({ scenario, fail, shown, start, commands, after }) => {
    const page = await open(scenario);
    await failFirst(page, fail[0], fail[1]);
    await start(page);
    await expect.poll(() => button(page).textContent()).toBe('ОШИБКА');
    expect(await page.getByTestId('error-text').textContent()).toBe(shown ?? fail[1]);
    await pressAndExpect(page, after);
    expect(await flowCommands(page)).toEqual(commands);
    if (fail[0] === 'extract_zip') {
      // The retry backs up the same names the player left checked.
      const backups = (await calls(page)).filter((c) => c.cmd === 'backup_selected').map((c) => c.args);
      expect(backups).toEqual([{ instanceId: 'valley', items: ['saves'] }, { instanceId: 'valley', items: ['saves'] }]);
    }
    expect(pageErrors(page)).toEqual([]);
    await page.close();
  });

  it('after a selective update with nothing checked, opening the choice again', async () => {
    const page = await open({ instances: installed('1.1.0'), entries: { valley: [{ name: 'saves', is_dir: true }, { name: 'options.txt', is_dir: false }] } });
    await button(page).click();
    await page.getByRole('button', { name: /Выборочный бекап/ }).click();
    const dialog = page.getByTestId('selective-dialog');
    await dialog.getByText('saves').click();
    await dialog.getByText('options.txt').click();
    await dialog.getByRole('button', { name: 'Обновить' }).click();
    await expect.poll(() => page.getByTestId('error-text').textContent()).toBe('Не выбрано ни одного файла для сохранения');
    await button(page).click();
    await dialog.getByText('options.txt').waitFor();
    expect(await dialog.locator('input[type="checkbox"]').evaluateAll((els) => els.map((e) => (e as HTMLInputElement).checked))).toEqual([true, true]);
    await screenshot(page, 'retry-empty-selection');
    await dialog.getByRole('button', { name: 'Обновить' }).click();
    await expect.poll(() => button(page).textContent()).toBe('ИГРАТЬ');
    expect(await flowCommands(page)).toEqual([
      'list_instance_entries', 'list_instance_entries', 'get_launcher_dir', 'download_file', 'backup_selected', 'delete_instance', 'extract_zip', 'set_installed_version',
    ]);
    expect(pageErrors(page)).toEqual([]);
    await page.close();
  });

  it('after three failed launch attempts, launching again', async () => {
    const page = await open({ instances: installed('1.2.0') });
    await failFirst(page, 'launch_minecraft', 'HTTP 503 Service Unavailable http://127.0.0.1:9/mc/game/version_manifest_v2.json', 3);
    await button(page).click();
    await expect.poll(() => page.getByTestId('status-text').textContent()).toBe('Ошибка запуска, пробуем снова... (1/3)');
    await page.clock.runFor(2000);
    await expect.poll(() => page.getByTestId('status-text').textContent()).toBe('Ошибка запуска, пробуем снова... (2/3)');
    await page.clock.runFor(5000);
    await expect.poll(() => button(page).textContent()).toBe('ОШИБКА');
    await screenshot(page, 'retry-launch-error');
    await pressAndExpect(page, 'ИГРА ИДЕТ...');
    expect(await flowCommands(page)).toEqual(Array(4).fill('launch_minecraft'));
    await page.close();
  });

  it('after the game exits with 1, starting it again', async () => {
    const page = await open({ instances: installed('1.2.0') });
    await pressAndExpect(page, 'ИГРА ИДЕТ...');
    await emit(page, 'minecraft-exit', 1);
    await expect.poll(() => button(page).textContent()).toBe('ОШИБКА');
    await pressAndExpect(page, 'ИГРА ИДЕТ...');
    expect(await flowCommands(page)).toEqual(['launch_minecraft', 'launch_minecraft']);
    await emit(page, 'minecraft-exit', 0);
    await expect.poll(() => button(page).textContent()).toBe('ИГРАТЬ');
    await page.close();
  });

  it('after ВОЙТИ and signing in, the launch itself with the new account', async () => {
    const page = await open({ instances: installed('1.2.0'), settings: {} });
    await page.evaluate(() => {
      const fake = (window as unknown as { __fake: FakeInPage }).__fake;
      fake.handle('authenticate', () => ({ accessToken: 'at-9', clientToken: 'ct-9', selectedProfile: { id: 'uuid-9', name: 'steve' } }));
    });
    await pressAndExpect(page, 'ОШИБКА');
    await page.getByTestId('account-dialog').waitFor();
    await signIn(page, 'steve', 'secret');
    await page.getByTestId('account-card').waitFor();
    await page.getByTestId('account-close').click();
    await pressAndExpect(page, 'ИГРА ИДЕТ...');
    const launches = (await calls(page)).filter((c) => c.cmd === 'launch_minecraft');
    expect(launches.map((c) => (c.args.params as Record<string, string>).username)).toEqual(['steve']);
    await page.close();
  });
});
