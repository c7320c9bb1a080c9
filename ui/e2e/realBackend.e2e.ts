// The built page against the real backend (quarn-ipc) and the loopback stack of fake servers.
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchBrowser, screenshot, startPageServer, type Browser } from './harness';
import { haveRealBackend, openRealPage, startStack, type Stack } from './realBackend';

let server: Awaited<ReturnType<typeof startPageServer>>;
let browser: Browser;
let stack: Stack;
let appdata: string;

const run = haveRealBackend() ? describe : describe.skip;

run('the page against the real backend', () => {
  beforeAll(async () => {
    server = await startPageServer();
    browser = await launchBrowser();
    stack = await startStack();
    appdata = mkdtempSync(join(tmpdir(), 'quarn-real-'));
  }, 120_000);
  afterAll(async () => {
    await stack?.stop();
    await browser?.close();
    await server?.close();
    if (appdata) rmSync(appdata, { recursive: true, force: true });
  });

  it('installs a pack from an empty data folder', async () => {
    const backend = await openRealPage(browser, server.origin, {
      env: { ...stack.env, APPDATA: appdata },
      configUrl: stack.configUrl,
    });
    const { page } = backend;
    await page.locator('[data-pack-id="quarn-valley"]').waitFor();
    expect(await page.getByTestId('launcher-version').textContent()).toBe('v0.2.0');
    await screenshot(page, 'real-before-install');

    await page.getByTestId('main-button').click();
    const data = join(appdata, '.quarn_launcher');
    await expect.poll(() => existsSync(join(data, 'instances_meta.json')), { timeout: 60_000 }).toBe(true);
    expect(JSON.parse(readFileSync(join(data, 'instances_meta.json'), 'utf8'))).toEqual({ 'quarn-valley': '1.0.0' });
    expect(readFileSync(join(data, 'instances', 'quarn-valley', 'minecraft', 'options.txt'), 'utf8')).toBe('lang:ru_ru\n');
    const sent = backend.calls.map((c) => c.cmd);
    expect(sent).toContain('download_file');
    expect(sent).toContain('extract_zip');
    expect(backend.events('download-progress').length).toBeGreaterThan(0);
    await screenshot(page, 'real-installed');
    await backend.stop();
  });
});
