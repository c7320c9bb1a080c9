// What a player does in the account dialog and the customizer, shared by the fake-backend and real-backend runs.
import type { Page } from 'playwright-core';
import type { samples } from './images';

type Sample = (typeof samples)[keyof typeof samples];

export async function signIn(page: Page, login: string, password: string) {
  await page.getByTestId('login-field').fill(login);
  await page.getByTestId('password-field').fill(password);
  await page.getByTestId('password-field').press('Enter');
}

// Answers the file chooser that `open` brings up, as the player would.
export async function chooseFile(page: Page, open: () => Promise<void>, file: Sample) {
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), open()]);
  await chooser.setFiles(file);
}

export const chooseSkin = (page: Page, model: 'classic' | 'slim', file: Sample) =>
  chooseFile(
    page,
    async () => {
      await page.getByTestId('change-skin').click();
      await page.getByTestId(`model-${model}`).click();
    },
    file,
  );

export const chooseCape = (page: Page, file: Sample) => chooseFile(page, () => page.getByTestId('change-cape').click(), file);
