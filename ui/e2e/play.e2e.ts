// Signing in and playing through the real backend (quarn-ipc) against the loopback stack: the authentication
// server, the game and Forge mirror, the Java runtime and the fake game. The console follows the game's output.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { pageErrors, screenshot, trackErrors, useBrowser } from './harness';
import { haveRealBackend, haveStack, startIpcHost, startStack, type IpcHost, type Stack } from './realBackend';

describe.skipIf(!haveRealBackend || !haveStack)('playing through the real backend', () => {
  const files = useBrowser();
  let stack: Stack;
  let ipc: IpcHost;
  let work: string;

  beforeAll(async () => {
    stack = await startStack();
    work = mkdtempSync(join(tmpdir(), 'quarn-play-'));
    ipc = startIpcHost({ ...stack.env, APPDATA: work, FAKE_GAME_EXIT: '7' });
  }, 120_000);
  afterAll(async () => {
    await ipc?.close();
    await stack?.stop();
    if (work) rmSync(work, { recursive: true, force: true });
  });

  it('signs in, installs, plays and shows the game in the console until it exits', async () => {
    const page = await files.browser().context.newPage();
    trackErrors(page);
    await ipc.attach(page, stack.configUrl);
    await page.goto(`${files.server().origin}/`);
    await page.locator(`[data-pack-id="${stack.packId}"]`).waitFor();

    await page.getByTestId('account-chip').click();
    await page.getByTestId('login-field').fill(stack.account.username);
    await page.getByTestId('password-field').fill(stack.account.password);
    await page.getByTestId('sign-in-button').click();
    await expect.poll(() => page.getByTestId('account-label').textContent(), { timeout: 30_000 }).toBe(stack.account.name);
    await page.getByTestId('account-close').click();

    const button = () => page.getByTestId('main-button');
    await expect.poll(() => button().textContent()).toBe('СКАЧАТЬ');
    await button().click();
    await expect.poll(() => button().textContent(), { timeout: 60_000 }).toBe('ИГРАТЬ');
    await button().click();

    await expect.poll(() => ipc.calls.some((c) => c.cmd === 'launch_minecraft'), { timeout: 60_000 }).toBe(true);
    await page.getByTestId('console-button').click();
    await expect.poll(() => page.getByTestId('console-line').allTextContents(), { timeout: 90_000 }).toContain('LOG first');
    const lines = await page.getByTestId('console-line').allTextContents();
    expect(lines).toContain('KEY QuarnCraft-LaunchKey1');
    expect(lines).toContain('bad \ufffd byte');
    expect(lines.join('\n')).not.toContain(stack.account.password);
    await screenshot(page, 'play-console');

    const launch = ipc.calls.find((c) => c.cmd === 'launch_minecraft');
    expect((launch?.args as { params: Record<string, unknown> }).params).toMatchObject({
      instanceId: stack.packId,
      username: stack.account.name,
    });

    // The game ends with 7; ОШИБКА starts it again through the real backend.
    await page.getByTestId('console-close').click();
    await expect.poll(() => page.getByTestId('error-text').textContent(), { timeout: 60_000 }).toBe('Minecraft exit code 7');
    await button().click();
    await expect.poll(() => ipc.calls.filter((c) => c.cmd === 'launch_minecraft').length, { timeout: 60_000 }).toBe(2);
    await expect.poll(() => button().textContent(), { timeout: 60_000 }).toBe('ОШИБКА');
    expect(pageErrors(page)).toEqual([]);
    await page.close();
  }, 240_000);
});
