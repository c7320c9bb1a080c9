// The launcher update dialog in Chromium, against the fake backend.
import { describe, expect, it } from 'vitest';
import { calls, emit, type FakeInPage, fixtureConfig, openPage, pageErrors, screenshot, useBrowser } from './harness';

const files = useBrowser();

const DIR = '/home/player/.quarn_launcher';
const REFUSAL = 'Инсталлятор не подписан издателем лаунчера: /home/player/.quarn_launcher/temp/QuarnLauncherSetup-0.3.0.msi';

describe('the update dialog', () => {
  it('offers the version, downloads with progress, shows a refused installer, and installs on the next attempt', async () => {
    const page = await openPage(files.browser(), files.server().origin, { config: fixtureConfig(files.server().origin), launcherDir: DIR });
    await page.getByTestId('update-dialog').waitFor();
    await page.evaluate(() => {
      const fake = (window as unknown as { __fake: FakeInPage }).__fake;
      fake.handle('download_file', () => fake.hold('download'));
      fake.handle('install_launcher_update', () => fake.hold('install'));
    });
    const button = page.getByTestId('update-button');
    const inPage = (work: string, ...args: unknown[]) =>
      page.evaluate(([w, a]) => {
        const fake = (window as unknown as { __fake: FakeInPage }).__fake as unknown as Record<string, (...x: unknown[]) => void>;
        fake[w as string](...(a as unknown[]));
      }, [work, args] as const);

    await button.click();
    await expect.poll(() => button.textContent()).toBe('ПОДГОТОВКА...');
    const path = `${DIR}\\temp\\QuarnLauncherSetup-0.3.0.msi`;
    expect((await calls(page)).find((c) => c.cmd === 'download_file')?.args).toEqual({
      url: `${files.server().origin}/fixtures/QuarnLauncherSetup-0.3.0.msi?sig=1`,
      destPath: path,
    });
    await emit(page, 'download-progress', { bytes: 3_500_000, eta: 4, percent: 35, speed: 1_000_000, steps: [], total: 10_000_000 });
    await expect.poll(() => button.textContent()).toBe('СКАЧИВАНИЕ 35%');
    await page.waitForTimeout(400);
    await screenshot(page, 'update-downloading');
    // The pack behind the dialog takes nothing of it.
    expect(await page.getByTestId('main-button').textContent()).toBe('СКАЧАТЬ');

    await inPage('release', 'download', path);
    await expect.poll(() => button.textContent()).toBe('СКАЧИВАНИЕ 100%');
    await inPage('refuse', 'install', REFUSAL);
    await expect.poll(() => page.getByTestId('update-error').textContent()).toBe(REFUSAL);
    expect(await button.textContent()).toBe('ОБНОВИТЬ ЛАУНЧЕР');
    expect(await button.isEnabled()).toBe(true);
    await screenshot(page, 'update-refused');

    await button.click();
    await expect.poll(() => page.getByTestId('update-error').count()).toBe(0);
    await inPage('release', 'download', path);
    await expect.poll(async () => (await calls(page)).filter((c) => c.cmd === 'install_launcher_update').length).toBe(2);
    await inPage('release', 'install', null);
    await page.waitForTimeout(300);
    // Accepted: the dialog waits, full and busy, for the backend to end the application.
    expect(await button.textContent()).toBe('СКАЧИВАНИЕ 100%');
    expect(await button.isDisabled()).toBe(true);
    expect(await page.getByTestId('update-later').isDisabled()).toBe(true);
    await screenshot(page, 'update-installing');
    const sent = (await calls(page)).filter((c) => ['download_file', 'install_launcher_update'].includes(c.cmd));
    expect(sent.map((c) => [c.cmd, c.args.destPath ?? c.args.installerPath])).toEqual([
      ['download_file', path], ['install_launcher_update', path], ['download_file', path], ['install_launcher_update', path],
    ]);
    expect(pageErrors(page)).toEqual([]);
    await page.close();
  });
});
