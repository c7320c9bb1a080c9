// Where the window draws in software its blurs are off: the console and every dialog must hide the page behind
// them, with no text of it showing through their shades.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { emit, fixtureConfig, openPage, pageErrors, screenshot, useBrowser, type FakeInPage } from './harness';
import { countPixels } from './png';

const files = useBrowser();

async function openInSoftware(): Promise<Page> {
  const opened = await openPage(files.browser(), files.server().origin, {
    config: { ...fixtureConfig(files.server().origin), launcher_version: '0.2.0' },
    settings: { accessToken: 'at-1', clientToken: 'ct-1', accountId: 'uuid-1', accountName: 'kestrel' },
    instances: { valley: { installed: true, recorded: '1.2.0' } },
  });
  // What the shell marks the root with where it draws in software.
  await opened.evaluate(() => {
    document.documentElement.dataset.drawing = 'software';
  });
  await opened.getByTestId('main-button').filter({ hasText: 'ИГРАТЬ' }).waitFor();
  return opened;
}

// Pixels of a part of the screen that differ from one solid colour (a pixel or two of rounding allowed).
async function notSolid(page: Page, clip: { x: number; y: number; width: number; height: number }) {
  const shot = await page.screenshot({ clip });
  let first: [number, number, number] | null = null;
  return countPixels(shot, (r, g, b) => {
    first ??= [r, g, b];
    return Math.abs(r - first[0]) + Math.abs(g - first[1]) + Math.abs(b - first[2]) > 6;
  });
}

describe('software drawing', () => {
  it('shows nothing of the page through the console or a dialog backdrop', async () => {
    const page = await openInSoftware();
    const view = page.viewportSize()!;

    await page.getByTestId('console-button').click();
    const log = (await page.getByTestId('console-log').boundingBox())!;
    // Below the empty log's one line lie the pack's logo and texts.
    const belowFirstLine = { x: log.x, y: log.y + 60, width: log.width, height: log.height - 60 };
    expect(await notSolid(page, belowFirstLine)).toBe(0);
    await screenshot(page, 'software-console');
    await page.getByTestId('console-close').click();

    for (const [open, dialog, close] of [
      [() => page.getByTitle('Настройки').click(), 'settings-dialog', 'settings-close'],
      [() => page.getByTestId('account-chip').click(), 'account-dialog', 'account-close'],
    ] as const) {
      await open();
      const card = (await page.getByTestId(dialog).boundingBox())!;
      // From the window's left edge to the card: the sidebar, the title bar and the pack's texts lie under it.
      expect(await notSolid(page, { x: 0, y: 0, width: Math.floor(card.x) - 4, height: view.height })).toBe(0);
      await screenshot(page, `software-${dialog}`);
      await page.getByTestId(close).click();
      await page.getByTestId(dialog).waitFor({ state: 'detached' });
    }
    expect(pageErrors(page)).toEqual([]);
    await page.close();
  });

  // Each animation that repeats without end, by the element it moves.
  const endless = (page: Page) =>
    page.evaluate(() =>
      document
        .getAnimations()
        .filter((a) => a.playState === 'running' && a.effect?.getTiming().iterations === Infinity)
        .map((a) => {
          const target = (a.effect as KeyframeEffect).target as Element;
          return target.closest('[data-testid]')?.getAttribute('data-testid') ?? target.tagName;
        }),
    );

  it('animates nothing for ever at rest, under a download nobody looks into, or while the game runs', async () => {
    const page = await openInSoftware();
    expect(await endless(page)).toEqual([]);

    await page.evaluate(() => {
      const fake = (window as unknown as { __fake: FakeInPage }).__fake;
      fake.handle('launch_minecraft', () => fake.hold('launch'));
      fake.handle('download_file', () => fake.hold('download'));
    });
    await page.locator('[data-pack-id="tech"]').click();
    await page.getByTestId('main-button').filter({ hasText: 'СКАЧАТЬ' }).click();
    await emit(page, 'download-progress', {
      bytes: 31_457_280, eta: 12, percent: 60, speed: 3_145_728,
      steps: [{ name: 'Загрузка сборки', percent: 60, status: 'active' }], total: 52_428_800,
    });
    await expect.poll(() => page.getByTestId('main-button').textContent()).toBe('60%');
    // The pointer leaves the button it pressed.
    await page.mouse.move(0, 400);
    await expect.poll(() => endless(page)).toEqual([]);
    // The card's step turns while the player looks at it.
    await page.getByTestId('main-button-group').hover();
    await expect.poll(() => endless(page)).toEqual(['progress-step']);
    // It turns in a few steps a second, not anew every frame: the turn it shows over a second of frames.
    const turns = await page.evaluate(async () => {
      const mark = document.querySelector('[data-step-icon="active"] svg')!;
      const seen = new Set<string>();
      let frames = 0;
      const end = performance.now() + 1000;
      while (performance.now() < end) {
        await new Promise((done) => requestAnimationFrame(done));
        frames += 1;
        seen.add(getComputedStyle(mark).transform);
      }
      return { frames, distinct: seen.size };
    });
    expect(turns.frames).toBeGreaterThan(20);
    expect(turns.distinct).toBeGreaterThanOrEqual(4);
    expect(turns.distinct).toBeLessThanOrEqual(9);
    await page.mouse.move(0, 400);
    await expect.poll(() => endless(page)).toEqual([]);

    await page.locator('[data-pack-id="valley"]').click();
    await page.getByTestId('main-button').filter({ hasText: 'ИГРАТЬ' }).click();
    await page.evaluate(() => (window as unknown as { __fake: FakeInPage }).__fake.release('launch'));
    await expect.poll(() => page.getByTestId('main-button').textContent()).toBe('ИГРА ИДЕТ...');
    await page.mouse.move(0, 400);
    await expect.poll(() => endless(page)).toEqual([]);
    expect(pageErrors(page)).toEqual([]);
    await page.close();
  });
});
