// An update whose archive is missing, against the real backend (quarn-ipc) and the loopback stack: the old
// version stays installed and playable, the player plays on and changes a world, and once the archive is back
// the update keeps every world and option.
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { signIn } from './accountSteps';
import { pageErrors, screenshot, trackErrors, useBrowser } from './harness';
import { makeZip, startAutoUpdate } from './packSteps';
import { haveRealBackend, haveStack, startIpcHost, startStack, type IpcHost, type Stack } from './realBackend';

type Bridge = { __QUARN_IPC__: { invoke: (cmd: string, args: object) => Promise<unknown> } };
const invoke = (page: Page, cmd: string, args: object = {}) =>
  page.evaluate(([c, a]) => (window as unknown as Bridge).__QUARN_IPC__.invoke(c as string, a as object), [cmd, args] as const);

describe.skipIf(!haveRealBackend || !haveStack)('an update whose archive is missing, through the real backend', () => {
  const files = useBrowser();
  let stack: Stack;
  let ipc: IpcHost;
  let work: string;
  let host: Server;
  let origin: string;
  let packRecord: Record<string, unknown>;
  // What the host announces and serves; a version without an archive answers 404.
  let announced = '1.0.0';
  const archives: Record<string, string> = {};
  let nextArchive: string;

  beforeAll(async () => {
    stack = await startStack();
    work = mkdtempSync(join(tmpdir(), 'quarn-pack-update-'));
    // The stack's own pack, which its mirror can launch, as version 1.0.0; 1.1.0 adds a mod and brings new options.
    const served = (await (await fetch(stack.configUrl)).json()) as { server_packs: Array<Record<string, unknown>> };
    packRecord = served.server_packs.find((p) => p.id === stack.packId)!;
    const first = join(work, 'pack-1.0.0.zip');
    writeFileSync(first, Buffer.from(await (await fetch(packRecord.download_url as string)).arrayBuffer()));
    archives['1.0.0'] = first;
    nextArchive = makeZip(work, 'pack-1.1.0', { 'minecraft/mods/quarn-extra-1.1.jar': 'new mod', 'minecraft/options.txt': 'lang:ru_ru\nfov:70\n' }, first);
    host = createServer((req, res) => {
      const path = new URL(req.url ?? '/', 'http://127.0.0.1').pathname;
      if (path === '/config.json') {
        const pack = { ...packRecord, version: announced, download_url: `${origin}/packs/${stack.packId}.zip` };
        res.writeHead(200, { 'content-type': 'application/json' }).end(JSON.stringify({ ...served, server_packs: [pack] }));
      } else if (path === `/packs/${stack.packId}.zip` && archives[announced]) {
        const body = readFileSync(archives[announced]);
        res.writeHead(200, { 'content-type': 'application/zip', 'content-length': body.length }).end(body);
      } else {
        res.writeHead(404).end();
      }
    });
    await new Promise<void>((done) => host.listen(0, '127.0.0.1', done));
    origin = `http://127.0.0.1:${(host.address() as AddressInfo).port}`;
    ipc = startIpcHost({ ...stack.env, APPDATA: join(work, 'appdata'), HOME: join(work, 'home'), FAKE_GAME_EXIT: '0' });
  }, 120_000);
  afterAll(async () => {
    await ipc?.close();
    await stack?.stop();
    host?.close();
    if (work) rmSync(work, { recursive: true, force: true });
  });

  // A start of the launcher: a new page on the same backend.
  async function openLauncher(): Promise<Page> {
    const page = await files.browser().context.newPage();
    trackErrors(page);
    await ipc.attach(page, `${origin}/config.json`);
    await page.goto(`${files.server().origin}/`);
    await page.locator(`[data-pack-id="${stack.packId}"]`).waitFor();
    return page;
  }

  it('keeps the old version playable, then updates with every world and option whole', async () => {
    let page = await openLauncher();
    const button = () => page.getByTestId('main-button');
    await page.getByTestId('account-chip').click();
    await signIn(page, stack.account.username, stack.account.password);
    await expect.poll(() => page.getByTestId('account-label').textContent(), { timeout: 30_000 }).toBe(stack.account.name);
    await page.getByTestId('account-close').click();
    await expect.poll(() => button().textContent()).toBe('СКАЧАТЬ');
    await button().click();
    await expect.poll(() => button().textContent(), { timeout: 60_000 }).toBe('ИГРАТЬ');

    const dataDir = (await invoke(page, 'get_launcher_dir')) as string;
    const game = join(dataDir, 'instances', stack.packId, 'minecraft');
    // What the player has in the game folder, as it should be found.
    const player: Record<string, string> = {};
    const write = (changes: Record<string, string>) => {
      for (const [path, contents] of Object.entries(changes)) {
        mkdirSync(dirname(join(game, path)), { recursive: true });
        writeFileSync(join(game, path), contents);
      }
      Object.assign(player, changes);
    };
    const everyPlayerFile = () => Object.fromEntries(Object.keys(player).map((path) => [path, existsSync(join(game, path)) ? readFileSync(join(game, path), 'utf8') : null]));
    write({
      'saves/World 1/level.dat': 'my world',
      'saves/World 2/region/r.0.0.mca': 'region',
      'options.txt': 'lang:en_us\nfov:90\n',
      'screenshots/2026-12-17.png': 'a picture',
    });
    await page.close();

    // 1.1.0 is announced, but its archive is not there yet.
    announced = '1.1.0';
    page = await openLauncher();
    await startAutoUpdate(page);
    await expect.poll(() => button().textContent(), { timeout: 30_000 }).toBe('ОШИБКА');
    expect(await page.getByTestId('error-text').textContent()).toBe('HTTP 404 Not Found');
    await screenshot(page, 'pack-update-archive-missing');
    expect(everyPlayerFile()).toEqual(player);
    expect(existsSync(join(game, 'mods', 'quarn-core.jar'))).toBe(true);
    await page.close();

    // The next start: the old version still reads as installed, and it launches.
    page = await openLauncher();
    await expect.poll(() => button().textContent()).toBe('ОБНОВИТЬ');
    expect(await page.getByTestId('status-text').textContent()).toBe('Доступно обновление до v1.1.0');
    expect(await invoke(page, 'get_instance_info', { instanceId: stack.packId })).toMatchObject({ installed: true });
    // The page offers no play for an outdated pack, so the launch goes straight through the bridge.
    const settings = (await invoke(page, 'load_settings')) as Record<string, string | number>;
    await invoke(page, 'launch_minecraft', {
      params: {
        instanceId: stack.packId,
        username: settings.accountName,
        accessToken: settings.accessToken,
        uuid: settings.accountId,
        minMemory: settings.minMemory,
        maxMemory: settings.maxMemory,
        launchArgs: settings.launchArgs,
      },
    });
    // The game writes its log as it plays; the player changes a world and makes another.
    await expect.poll(() => existsSync(join(game, 'logs', 'latest.log')) && readFileSync(join(game, 'logs', 'latest.log'), 'utf8'), { timeout: 120_000 }).toBe('LOG first\nLOG second\n');
    player['logs/latest.log'] = 'LOG first\nLOG second\n';
    write({ 'saves/World 1/level.dat': 'my world, day two', 'saves/World 3/level.dat': 'a new world' });

    // The archive is back: the same update now succeeds.
    archives['1.1.0'] = nextArchive;
    const before = ipc.calls.length;
    await startAutoUpdate(page);
    await expect.poll(() => button().textContent(), { timeout: 60_000 }).toBe('ИГРАТЬ');
    expect(await page.getByTestId('status-text').textContent()).toBe(`Запуск с ${packRecord.modloader} ${packRecord.mc_version}`);
    await screenshot(page, 'pack-update-done');
    expect(everyPlayerFile()).toEqual(player);
    expect(readFileSync(join(game, 'mods', 'quarn-extra-1.1.jar'), 'utf8')).toBe('new mod');
    expect(ipc.calls.slice(before).map((c) => c.cmd).filter((c) => c !== 'get_launcher_dir')).toEqual([
      'download_file', 'backup_instance', 'delete_instance', 'extract_zip', 'set_installed_version',
    ]);
    expect(pageErrors(page)).toEqual([]);
    await page.close();
  }, 300_000);
});
