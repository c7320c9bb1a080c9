// Sign-in, sign-out and the skin customizer in Chromium, against the fake backend.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { calls, type FakeInPage, fixtureConfig, openPage, pageErrors, screenshot, useBrowser } from './harness';
import { chooseCape, chooseSkin, signIn } from './accountSteps';
import { looks, samples, waitForColour } from './images';

const files = useBrowser();

const WRONG = 'Invalid credentials. Invalid username or password.';
const DOWN = 'Не удалось подключиться к серверу авторизации: error sending request for url (http://127.0.0.1:9/auth/authenticate)';

// What the authentication and skin servers answer, kept as thin as the fake backend itself: one account, and
// textures held as data addresses of the uploaded bytes.
async function accountBackend(page: Page, serverDown = false) {
  await page.evaluate(
    ([wrong, down, isDown]) => {
      const fake = (window as unknown as { __fake: FakeInPage }).__fake;
      const profile = { id: '7d1c0e5ab3f04f6e9c2d8b1a0f9e3c4d', name: 'kestrel' };
      const textures: { skinUrl: string | null; capeUrl: string | null; skinModel: string | null } = { skinUrl: null, capeUrl: null, skinModel: null };
      const asAddress = (bytes: number[]) => `data:image/png;base64,${btoa(String.fromCharCode(...bytes))}`;
      const isPng = (bytes: number[]) => [0x89, 0x50, 0x4e, 0x47].every((b, i) => bytes[i] === b);
      fake.handle('authenticate', ({ username, password }) => {
        if (isDown) throw down;
        if (username !== 'kestrel' || password !== 'correct horse') throw wrong;
        return { accessToken: 'at-new', clientToken: 'ct-new', selectedProfile: profile, availableProfiles: [profile] };
      });
      fake.handle('fetch_player_textures', () => ({ ...textures }));
      fake.handle('upload_skin', ({ fileBytes, model }) => {
        if (!isPng(fileBytes as number[])) throw 'File is not a PNG image.';
        textures.skinUrl = asAddress(fileBytes as number[]);
        textures.skinModel = model === 'slim' ? 'slim' : 'default';
      });
      fake.handle('upload_cape', ({ fileBytes }) => {
        if (!isPng(fileBytes as number[])) throw 'File is not a PNG image.';
        textures.capeUrl = asAddress(fileBytes as number[]);
      });
    },
    [WRONG, DOWN, serverDown] as const,
  );
}

async function openSignedOut(down = false) {
  const page = await openPage(files.browser(), files.server().origin, { config: { ...fixtureConfig(files.server().origin), launcher_version: '0.2.0' } });
  await page.getByTestId('account-chip').waitFor();
  await accountBackend(page, down);
  await page.getByTestId('account-chip').click();
  await page.getByTestId('account-dialog').waitFor();
  return page;
}

const sent = async (page: Page, cmd: string) => (await calls(page)).filter((c) => c.cmd === cmd).map((c) => c.args);

describe('the account dialog', () => {
  it('a wrong password shows the server text, then the right one signs in; sign-out shows the form again', async () => {
    const page = await openSignedOut();
    await screenshot(page, 'account-form');
    await signIn(page, 'kestrel', 'wrong');
    await expect.poll(() => page.getByTestId('auth-error').textContent()).toBe(WRONG);
    // Emptied when the sign-in has ended, which is just after the error is stored.
    await expect.poll(() => page.getByTestId('password-field').inputValue()).toBe('');
    expect(await page.getByTestId('login-field').inputValue()).toBe('kestrel');
    expect(await page.getByTestId('sign-in-button').isDisabled()).toBe(true);
    await screenshot(page, 'account-wrong-password');

    await page.getByTestId('password-field').fill('correct horse');
    await page.getByTestId('sign-in-button').click();
    await page.getByTestId('account-card').waitFor();
    expect(await page.getByTestId('account-name').textContent()).toBe('kestrel');
    expect(await page.getByTestId('account-initial').textContent()).toBe('K');
    expect(await page.getByTestId('account-label').textContent()).toBe('kestrel');
    await screenshot(page, 'account-signed-in');
    const saved = (await sent(page, 'save_settings')).at(-1)?.settings as Record<string, unknown>;
    expect(saved).toMatchObject({ accessToken: 'at-new', clientToken: 'ct-new', accountName: 'kestrel', accountId: '7d1c0e5ab3f04f6e9c2d8b1a0f9e3c4d' });
    expect(JSON.stringify(saved)).not.toContain('correct horse');

    await page.getByTestId('sign-out').click();
    await page.getByTestId('sign-in-form').waitFor();
    expect(await page.getByTestId('login-field').inputValue()).toBe('');
    expect(await page.getByTestId('account-label').textContent()).toBe('Войти');
    await expect.poll(async () => ((await sent(page, 'save_settings')).at(-1)?.settings as Record<string, unknown>).accessToken).toBe('');
    expect(pageErrors(page)).toEqual([]);
    await page.close();
  });

  it('a server that cannot be reached shows the connection text', async () => {
    const page = await openSignedOut(true);
    await signIn(page, 'kestrel', 'correct horse');
    await expect.poll(() => page.getByTestId('auth-error').textContent()).toBe(DOWN);
    await screenshot(page, 'account-server-down');
    await page.close();
  });
});

describe('the skin customizer', () => {
  it('shows the model, uploads a classic skin, a slim skin and a cape, and refuses wrong files', async () => {
    const page = await openSignedOut();
    await signIn(page, 'kestrel', 'correct horse');
    await page.getByTestId('customize-skin').click();
    await page.getByTestId('skin-dialog').waitFor();
    // The built-in skin's teal shirt on the turning model.
    expect(await waitForColour(page, looks.teal)).toBeGreaterThanOrEqual(200);
    await screenshot(page, 'skin-default');

    await chooseSkin(page, 'classic', samples.magentaSkin);
    await expect.poll(() => page.getByTestId('skin-status').textContent()).toBe('Скин загружен');
    const classic = (await sent(page, 'upload_skin'))[0];
    expect(Object.keys(classic).sort()).toEqual(['accessToken', 'fileBytes', 'uuid']);
    expect(classic).toMatchObject({ accessToken: 'at-new', uuid: '7d1c0e5ab3f04f6e9c2d8b1a0f9e3c4d' });
    expect(classic.fileBytes).toEqual([...samples.magentaSkin.buffer]);
    expect(await waitForColour(page, looks.magenta)).toBeGreaterThanOrEqual(200);
    expect(await waitForColour(page, looks.teal, 1, 300)).toBe(0);
    await screenshot(page, 'skin-classic-uploaded');

    await chooseSkin(page, 'slim', samples.blueOldSkin);
    await expect.poll(async () => (await sent(page, 'upload_skin')).length).toBe(2);
    expect((await sent(page, 'upload_skin'))[1]).toMatchObject({ model: 'slim' });
    expect(await page.getByTestId('skin-viewer').getAttribute('data-model')).toBe('slim');
    expect(await waitForColour(page, looks.blue)).toBeGreaterThanOrEqual(200);

    await chooseCape(page, samples.yellowCape);
    await expect.poll(() => page.getByTestId('cape-status').textContent()).toBe('Плащ загружен');
    expect(Object.keys((await sent(page, 'upload_cape'))[0]).sort()).toEqual(['accessToken', 'fileBytes', 'uuid']);
    // The cape hangs at the back: it shows within one turn of the model.
    expect(await waitForColour(page, looks.yellow, 100, 6000)).toBeGreaterThanOrEqual(100);
    await screenshot(page, 'skin-cape-uploaded');

    const uploadsBefore = (await calls(page)).filter((c) => c.cmd.startsWith('upload_')).length;
    await chooseSkin(page, 'classic', samples.smallSkin);
    await expect.poll(() => page.getByTestId('skin-status').textContent()).toBe('Скин должен быть размером 64×64 или 64×32');
    await chooseCape(page, samples.notPng);
    await expect.poll(() => page.getByTestId('cape-status').textContent()).toBe('Нужно выбрать PNG-файл');
    expect((await calls(page)).filter((c) => c.cmd.startsWith('upload_')).length).toBe(uploadsBefore);
    // An image that decodes but is no PNG goes to the server, which refuses it; the preview keeps the file.
    await chooseSkin(page, 'classic', samples.bmpAsPng);
    await expect.poll(() => page.getByTestId('skin-status').textContent()).toBe('File is not a PNG image.');
    expect(await waitForColour(page, looks.magenta)).toBeGreaterThanOrEqual(200);
    await screenshot(page, 'skin-refused');

    await page.getByTestId('skin-close').click();
    expect(await page.getByTestId('skin-dialog').count()).toBe(0);
    expect(await page.getByTestId('account-card').isVisible()).toBe(true);
    expect(pageErrors(page)).toEqual([]);
    await page.close();
  }, 180_000);
});
