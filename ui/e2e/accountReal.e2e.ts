// Sign-in, sign-out and the skin customizer against the real backend (quarn-ipc) and the loopback stack's
// authentication server, whose texture images the preview loads across origins.
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { chooseCape, chooseSkin, signIn } from './accountSteps';
import { pageErrors, screenshot, trackErrors, useBrowser } from './harness';
import { looks, samples, waitForColour } from './images';
import { haveRealBackend, haveStack, startIpcHost, startStack, type IpcHost, type Stack } from './realBackend';

interface LoggedRequest {
  method: string;
  path: string;
  bodyBase64: string;
}

// A port nothing listens on: bound, then let go.
function deadPort(): Promise<number> {
  return new Promise((done) => {
    const probe = createServer();
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address() as { port: number };
      probe.close(() => done(port));
    });
  });
}

describe.skipIf(!haveRealBackend || !haveStack)('the account and the customizer against the real backend', () => {
  const files = useBrowser();
  let stack: Stack;
  let work: string;
  const hosts: IpcHost[] = [];

  beforeAll(async () => {
    stack = await startStack();
    work = mkdtempSync(join(tmpdir(), 'quarn-account-'));
  });
  afterAll(async () => {
    for (const host of hosts) await host.close();
    await stack?.stop();
    if (work) rmSync(work, { recursive: true, force: true });
  });

  const auth = () => stack.env.QUARN_AUTH_SERVER;
  const uploads = async () =>
    ((await (await fetch(`${auth()}/__log`)).json()) as LoggedRequest[]).filter((r) => r.method === 'PUT');

  async function openLauncher(name: string, env: Record<string, string> = {}) {
    const host = startIpcHost({ ...stack.env, APPDATA: join(work, name, 'appdata'), HOME: join(work, name, 'home'), ...env });
    hosts.push(host);
    const page = await files.browser().context.newPage();
    trackErrors(page);
    await host.attach(page, stack.configUrl);
    await page.goto(`${files.server().origin}/`);
    await page.locator(`[data-pack-id="${stack.packId}"]`).waitFor();
    await page.getByTestId('account-chip').click();
    await page.getByTestId('account-dialog').waitFor();
    return page;
  }
  const dataDir = (page: Page) =>
    page.evaluate(() =>
      (window as unknown as { __QUARN_IPC__: { invoke: (c: string, a: object) => Promise<string> } }).__QUARN_IPC__.invoke('get_launcher_dir', {}),
    );

  it('refuses a wrong password with the server text, signs in, customizes the skin and cape, and signs out', async () => {
    const page = await openLauncher('player');
    const { username, password, name } = stack.account;
    await signIn(page, username, 'wrong');
    await expect.poll(() => page.getByTestId('auth-error').textContent()).toBe('Invalid credentials. Invalid username or password.');
    // Emptied when the sign-in has ended, which is just after the error is stored.
    await expect.poll(() => page.getByTestId('password-field').inputValue()).toBe('');
    await screenshot(page, 'real-account-wrong-password');

    await page.getByTestId('password-field').fill(password);
    await page.getByTestId('sign-in-button').click();
    await page.getByTestId('account-card').waitFor();
    expect(await page.getByTestId('account-name').textContent()).toBe(name);
    const uuid = (await page.getByTestId('account-id').textContent())!;
    expect(uuid).toMatch(/^[0-9a-f]{32}$/);
    await screenshot(page, 'real-account-signed-in');
    // The account is saved; the password is nowhere in the data folder, the tokens not in the clear.
    const settingsFile = join(await dataDir(page), 'settings.json');
    await expect.poll(() => JSON.parse(readFileSync(settingsFile, 'utf8')).accountName).toBe(name);
    const stored = readFileSync(settingsFile, 'utf8');
    expect(stored).not.toContain(password);
    const token = (hosts[0].calls.find((c) => c.cmd === 'save_settings')!.args as { settings: { accessToken: string } }).settings.accessToken;
    expect(token).toMatch(/^[0-9a-f]{32}$/);
    expect(stored).not.toContain(token);

    await page.getByTestId('customize-skin').click();
    await page.getByTestId('skin-dialog').waitFor();
    expect(await waitForColour(page, looks.teal)).toBeGreaterThanOrEqual(200);

    await chooseSkin(page, 'classic', samples.magentaSkin);
    await expect.poll(() => page.getByTestId('skin-status').textContent()).toBe('Скин загружен');
    let sent = await uploads();
    expect(sent.map((r) => r.path)).toEqual([`/authlib-injector/api/user/profile/${uuid}/skin`]);
    const classicBody = Buffer.from(sent[0].bodyBase64, 'base64');
    expect(classicBody.includes(samples.magentaSkin.buffer)).toBe(true);
    expect(classicBody.toString('latin1')).not.toContain('name="model"');
    // The preview now shows the server's copy: the textures were read again and the image loaded across origins.
    expect(await waitForColour(page, looks.magenta)).toBeGreaterThanOrEqual(200);
    await screenshot(page, 'real-skin-classic');

    await chooseSkin(page, 'slim', samples.blueOldSkin);
    await expect.poll(async () => (await uploads()).length).toBe(2);
    await expect.poll(() => page.getByTestId('skin-status').textContent()).toBe('Скин загружен');
    sent = await uploads();
    expect(Buffer.from(sent[1].bodyBase64, 'base64').toString('latin1')).toMatch(/name="model"\r\n\r\nslim\r\n/);
    expect(await page.getByTestId('skin-viewer').getAttribute('data-model')).toBe('slim');
    expect(await waitForColour(page, looks.blue)).toBeGreaterThanOrEqual(200);

    await chooseCape(page, samples.yellowCape);
    await expect.poll(() => page.getByTestId('cape-status').textContent()).toBe('Плащ загружен');
    expect((await uploads()).at(-1)?.path).toBe(`/authlib-injector/api/user/profile/${uuid}/cape`);
    expect(await waitForColour(page, looks.yellow, 100, 6000)).toBeGreaterThanOrEqual(100);
    await screenshot(page, 'real-skin-cape');

    // A real image that is no PNG: the page lets it through, the skin server refuses it with its own text.
    await chooseSkin(page, 'classic', samples.bmpAsPng);
    await expect.poll(() => page.getByTestId('skin-status').textContent()).toBe('File is not a PNG image.');
    await screenshot(page, 'real-skin-refused');

    await page.getByTestId('skin-close').click();
    await page.getByTestId('sign-out').click();
    await page.getByTestId('sign-in-form').waitFor();
    expect(await page.getByTestId('account-label').textContent()).toBe('Войти');
    await expect.poll(() => JSON.parse(readFileSync(settingsFile, 'utf8')).accountName).toBe('');
    expect(JSON.parse(readFileSync(settingsFile, 'utf8')).accessToken).toBe('');
    expect(pageErrors(page)).toEqual([]);
    await page.close();
  }, 240_000);

  it('an authentication server that cannot be reached gives the connection text', async () => {
    const address = `http://127.0.0.1:${await deadPort()}`;
    const page = await openLauncher('offline', { QUARN_AUTH_SERVER: address });
    await signIn(page, stack.account.username, stack.account.password);
    await expect
      .poll(() => page.getByTestId('auth-error').textContent())
      .toBe(`Не удалось подключиться к серверу авторизации: error sending request for url (${address}/auth/authenticate)`);
    await screenshot(page, 'real-account-server-down');
    await page.close();
  });
});
