import { existsSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { DIST_DIR, calls, emit, fixtureConfig, openPage, pageErrors, screenshot, unnamedButtons, useBrowser, type FakeInPage } from './harness';

const files = useBrowser();

const signedInSettings = {
  nickname: 'Player', minMemory: 2048, maxMemory: 6144,
  accessToken: 'at-1', clientToken: 'ct-1', accountId: 'uuid-1', accountName: 'kestrel',
};

describe('the built page', () => {
  it('is exactly the four embedded files', () => {
    // Ordered by name without the content hash, which differs from build to build.
    const unhashed = (name: string) => name.replace(/-[\w-]{8}\./, '.');
    const assets = readdirSync(join(DIST_DIR, 'assets')).sort((a, b) => unhashed(a).localeCompare(unhashed(b)));
    expect(readdirSync(DIST_DIR).sort()).toEqual(['assets', 'index.html']);
    expect(assets).toHaveLength(3);
    expect(assets[0]).toMatch(/^icon-[\w-]{8}\.png$/);
    expect(assets[1]).toMatch(/^index-[\w-]{8}\.css$/);
    expect(assets[2]).toMatch(/^index-[\w-]{8}\.js$/);
    expect(existsSync(join(DIST_DIR, 'index.html'))).toBe(true);
  });

  it('starts with a frame that says the packs are loading and guesses nothing before the answers arrive', async () => {
    const page = await files.browser().context.newPage();
    await page.addInitScript(() => {
      // A bridge whose answers never come: the page must still draw its frame.
      (window as unknown as { __QUARN_IPC__: unknown }).__QUARN_IPC__ = {
        label: 'main',
        invoke: () => new Promise(() => {}),
        listen: () => new Promise(() => {}),
      };
    });
    await page.goto(`${files.server().origin}/`);
    await page.getByTestId('content-loading').waitFor();
    expect(await page.getByTestId('content-loading').textContent()).toBe('Загрузка списка сборок...');
    expect(await page.getByTestId('launcher-name').textContent()).toBe('Quarn Launcher');
    expect(await page.getByTestId('launcher-version').count()).toBe(0);
    // Neither a sign-in invitation nor "choose a pack" before the stored account and the packs are known.
    expect(await page.getByTestId('account-chip').isVisible()).toBe(false);
    expect(await page.getByText('Войти').isVisible()).toBe(false);
    expect(await page.getByTestId('content-placeholder').count()).toBe(0);
    expect(await page.locator('[data-pack-id]').count()).toBe(0);
    await screenshot(page, 'frame-before-config');
    await page.close();
  });

  it('shows the sidebar, the selected pack, the title bar, the account chip and the update offer', async () => {
    const page = await openPage(files.browser(), files.server().origin, {
      config: fixtureConfig(files.server().origin),
      settings: signedInSettings,
      instances: { valley: { installed: true, recorded: '1.2.0' }, tech: { installed: true, recorded: '1.9.0' } },
    });
    await page.getByTestId('update-dialog').waitFor();
    expect(await page.getByTestId('launcher-version').textContent()).toBe('v0.3.0');
    expect(await page.getByTestId('update-versions').textContent()).toBe('Вышла новая версия v0.3.0 (текущая: v0.2.0)');
    await screenshot(page, 'update-offer');

    await page.getByTestId('update-later').click();
    await expect.poll(() => page.getByTestId('update-dialog').count()).toBe(0);
    const packIds = await page.locator('[data-pack-id]').evaluateAll((els) => els.map((e) => [e.getAttribute('data-pack-id'), e.getAttribute('data-selected')]));
    expect(packIds).toEqual([['valley', 'true'], ['tech', 'false']]);
    expect(await page.getByRole('button', { name: 'Quarn Tech' }).getAttribute('data-pack-id')).toBe('tech');
    expect(await unnamedButtons(page)).toEqual([]);
    expect(await page.getByTestId('account-label').textContent()).toBe('kestrel');
    expect(await page.getByTestId('account-letter').textContent()).toBe('K');
    expect(await page.getByTestId('pack-version').textContent()).toBe('v1.2.0');
    expect(await page.getByTestId('pack-loader').textContent()).toBe('Forge 1.20.1');
    expect(await page.getByTestId('main-button').textContent()).toBe('ИГРАТЬ');
    expect(await page.getByTestId('status-text').textContent()).toBe('Запуск с Forge 1.20.1');
    // Outside texts are text: the configured title's markup is shown, not parsed.
    expect(await page.getByTestId('link-item').nth(1).textContent()).toContain('<b>Техработы</b> в пятницу');
    await screenshot(page, 'pack-selected');

    await page.locator('[data-pack-id="tech"]').click();
    expect(await page.getByTestId('main-button').textContent()).toBe('ОБНОВИТЬ');
    expect(await page.getByTestId('status-text').textContent()).toBe('Доступно обновление до v2.0.1');
    const sent = await calls(page);
    expect(sent.find((c) => c.cmd === 'refresh_account')?.args).toEqual({ accessToken: 'at-1', clientToken: 'ct-1' });
    expect(pageErrors(page)).toEqual([]);
    await page.close();
  });

  it('draws the stored account and the installed pack when their answers arrive, and no guess before', async () => {
    const page = await openPage(files.browser(), files.server().origin, {
      config: { ...fixtureConfig(files.server().origin), launcher_version: '0.2.0' },
      settings: signedInSettings,
      instances: { valley: { installed: true, recorded: '1.2.0' } },
      holdStart: true,
    });
    // What each frame shows of the chip, the pack's buttons and the placeholder, until the answers are in.
    await page.evaluate(() => {
      const w = window as unknown as { __drawn: string[] };
      w.__drawn = [];
      const shown = (id: string) => {
        const e = document.querySelector(`[data-testid="${id}"]`);
        return e && getComputedStyle(e).visibility === 'visible' ? e.textContent : '';
      };
      const sample = () => {
        w.__drawn.push([shown('account-chip'), shown('pack-actions'), shown('content-placeholder')].join('|'));
        requestAnimationFrame(sample);
      };
      sample();
    });
    await page.waitForTimeout(150);
    await page.evaluate(() => (window as unknown as { __fake: FakeInPage }).__fake.release('settings'));
    await page.getByText('kestrel').waitFor();
    await page.evaluate(() => (window as unknown as { __fake: FakeInPage }).__fake.release('config'));
    await expect.poll(() => page.getByTestId('main-button').textContent()).toBe('ИГРАТЬ');
    await page.waitForTimeout(100);
    const drawn = await page.evaluate(() => (window as unknown as { __drawn: string[] }).__drawn);
    expect([...new Set(drawn)]).toEqual(['||', 'Kkestrel||', 'Kkestrel|ИГРАТЬ|']);
    await page.close();
  });

  it('says when the list of packs cannot be fetched, and its button fetches it again', async () => {
    const page = await openPage(files.browser(), files.server().origin, {
      config: { ...fixtureConfig(files.server().origin), launcher_version: '0.2.0' },
      settings: signedInSettings,
      holdStart: true,
    });
    const fake = (action: string, ...args: string[]) =>
      page.evaluate(([action, ...args]) => {
        const f = (window as unknown as { __fake: Record<string, (...a: string[]) => void> }).__fake;
        f[action as string](...(args as string[]));
      }, [action, ...args]);
    await fake('release', 'settings');
    await fake('refuse', 'config', 'error sending request for url (https://quarncraft.test/config.json?_t=1)');
    const failure = page.getByTestId('config-failure');
    await failure.waitFor();
    expect(await failure.getByTestId('config-failure-text').textContent()).toBe(
      'Не удалось загрузить список сборок. Проверьте подключение к интернету и попробуйте снова.',
    );
    expect(await failure.getByTestId('config-failure-detail').textContent()).toBe('error sending request for url (https://quarncraft.test/config.json)');
    expect(await page.getByTestId('content-placeholder').count()).toBe(0);
    await screenshot(page, 'config-failure');

    await page.getByRole('button', { name: 'Попробовать снова' }).click();
    await expect.poll(() => page.getByTestId('retry-config').textContent()).toBe('Загрузка...');
    expect(await page.getByTestId('retry-config').isDisabled()).toBe(true);
    await fake('release', 'config');
    await page.locator('[data-pack-id="valley"]').waitFor();
    await expect.poll(() => page.getByTestId('main-button').textContent()).toBe('СКАЧАТЬ');
    expect(await page.getByTestId('config-failure').count()).toBe(0);
    expect((await calls(page)).filter((c) => c.cmd === 'fetch_config')).toHaveLength(2);
    expect(pageErrors(page)).toEqual([]);
    await page.close();
  });

  it('feeds the progress card from scripted download and launch events', async () => {
    const page = await openPage(files.browser(), files.server().origin, {
      config: { ...fixtureConfig(files.server().origin), launcher_version: '0.2.0' },
      settings: signedInSettings,
      instances: { valley: { installed: true, recorded: '1.2.0' } },
    });
    await page.evaluate(() => {
      const fake = (window as unknown as { __fake: import('../test-support/fakeBackend').FakeBackend }).__fake;
      fake.handle('launch_minecraft', () => fake.hold('launch'));
      fake.handle('download_file', () => fake.hold('download'));
    });
    await page.getByTestId('main-button').filter({ hasText: 'ИГРАТЬ' }).click();
    await expect.poll(() => page.getByTestId('main-button').textContent()).toBe('ПОДГОТОВКА...');

    const steps = (active: number) =>
      ['Загрузка Java', 'Манифест', 'Загрузка Minecraft', 'Библиотеки Minecraft', 'Forge установщик', 'Библиотеки Forge', 'Нативные библиотеки', 'Ассеты'].map(
        (name, i) => (i < active ? { name, status: 'done', percent: 100 } : i === active ? { name, status: 'active', percent: 42 } : { name, status: 'pending' }),
      );
    await emit(page, 'launch-progress', { message: 'Библиотеки: 12/40', percent: 27, steps: steps(3), speed: 2_621_440, eta: 75 });
    await expect.poll(() => page.getByTestId('main-button').textContent()).toBe('27%');
    await page.getByTestId('main-button').hover();
    const card = page.getByTestId('progress-card');
    await expect.poll(() => card.getByTestId('progress-percent').textContent()).toBe('27%');
    expect(await card.getByTestId('progress-message').textContent()).toBe('Библиотеки: 12/40');
    expect(await card.getByTestId('progress-speed').textContent()).toBe('2.5 МБ/с · осталось 1 мин 15 сек');
    expect(await card.getByTestId('progress-step').count()).toBe(8);
    expect(await page.getByTestId('status-text').textContent()).toBe('Библиотеки: 12/40');
    await screenshot(page, 'launch-progress');

    // The second pack downloads while the first one is launching.
    await page.locator('[data-pack-id="tech"]').click();
    await page.getByTestId('main-button').filter({ hasText: 'СКАЧАТЬ' }).click();
    await emit(page, 'download-progress', {
      bytes: 31_457_280, eta: 12, percent: 60, speed: 3_145_728,
      steps: [{ name: 'Загрузка сборки', percent: 60, status: 'active' }], total: 52_428_800,
    });
    await expect.poll(() => page.getByTestId('main-button').textContent()).toBe('60%');
    await page.getByTestId('main-button').hover();
    await expect.poll(() => page.getByTestId('progress-card').getByTestId('progress-message').textContent()).toBe('Загрузка сборки');
    expect(await page.getByTestId('progress-speed').textContent()).toBe('3.0 МБ/с · осталось 12 сек');
    await screenshot(page, 'download-progress');

    // Between samples the speed line stays, with the last measured values.
    await emit(page, 'download-progress', {
      bytes: 31_600_000, eta: null, percent: 60, speed: null,
      steps: [{ name: 'Загрузка сборки', percent: 60, status: 'active' }], total: 52_428_800,
    });
    await page.waitForTimeout(150);
    expect(await page.getByTestId('progress-speed').textContent()).toBe('3.0 МБ/с · осталось 12 сек');

    // Launch progress still lands on the launching pack, not on the one shown.
    await emit(page, 'launch-progress', { message: 'Ассеты: 900/1305', percent: 88, steps: steps(7) });
    await page.locator('[data-pack-id="valley"]').click();
    await expect.poll(() => page.getByTestId('main-button').textContent()).toBe('88%');
    await page.getByTestId('main-button').hover();
    await emit(page, 'launch-progress', { message: 'Ассеты: 901/1305', percent: 88, steps: steps(7), speed: 1_048_576, eta: 40 });
    await expect.poll(() => page.getByTestId('progress-speed').textContent()).toBe('1.0 МБ/с · осталось 40 сек');
    await emit(page, 'launch-progress', { message: 'Ассеты: 950/1305', percent: 90, steps: steps(7) });
    await expect.poll(() => page.getByTestId('progress-message').textContent()).toBe('Ассеты: 950/1305');
    expect(await page.getByTestId('progress-speed').textContent()).toBe('1.0 МБ/с · осталось 40 сек');
    // The step's end takes them away.
    await emit(page, 'launch-progress', { message: 'Запуск игры', percent: 100, steps: steps(8) });
    await expect.poll(() => page.getByTestId('progress-message').textContent()).toBe('Запуск игры');
    expect(await page.getByTestId('progress-speed').count()).toBe(0);
    expect(pageErrors(page)).toEqual([]);
    await page.close();
  });
});
