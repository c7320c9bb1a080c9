// What a player does with a pack in the journeys against the real backend, and the archives those serve.
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import type { Page } from 'playwright-core';
import { expect } from 'vitest';

// The main button offers the update; its menu's entry starts the automatic backup's update.
export async function startAutoUpdate(page: Page) {
  const button = page.getByTestId('main-button');
  await expect.poll(() => button.textContent()).toBe('ОБНОВИТЬ');
  await button.click();
  await page.getByRole('button', { name: /Автоматический бекап/ }).click();
}

// Builds dir/name.zip with the system's zip tool from {path: contents}; folders come from the paths. Over a base archive, its entries stay
// and the files given replace or join them.
export function makeZip(dir: string, name: string, files: Record<string, string>, base?: string): string {
  const root = join(dir, `${name}-src`);
  for (const [path, contents] of Object.entries(files)) {
    mkdirSync(dirname(join(root, path)), { recursive: true });
    writeFileSync(join(root, path), contents);
  }
  const archive = join(dir, `${name}.zip`);
  if (base) copyFileSync(base, archive);
  execFileSync('zip', ['-qr', archive, '.'], { cwd: root });
  return archive;
}
