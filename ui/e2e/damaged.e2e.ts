// Served configurations with damaged records: the window keeps its title bar and shows what it can.
import { describe, expect, it } from 'vitest';
import { calls, fixtureConfig, openPage, pageErrors, useBrowser } from './harness';

const files = useBrowser();

const WINDOW_BUTTONS = ['Настройки', 'Свернуть', 'Развернуть', 'Закрыть'];

function packs(): Array<Record<string, unknown>> {
  return fixtureConfig(files.server().origin).server_packs as Array<Record<string, unknown>>;
}

const rows: Array<{ why: string; config: () => Record<string, unknown>; shown: string[]; name: string; logos: number }> = [
  {
    why: 'a pack without assets',
    config: () => ({ launcher_name: 'Quarn Craft', server_packs: [{ id: 'bare', name: 'Bare', version: '1.0' }] }),
    shown: ['bare'],
    name: 'Quarn Craft',
    logos: 0,
  },
  {
    why: 'assets null, and addresses that are no texts',
    config: () => {
      const [valley, tech] = packs();
      return {
        launcher_name: 'Quarn Craft',
        server_packs: [
          { ...valley, assets: null },
          { ...tech, assets: { sidebar_icon: 5, background_banner: {}, main_logo: ['x'] } },
        ],
      };
    },
    shown: ['valley', 'tech'],
    name: 'Quarn Craft',
    logos: 0,
  },
  {
    why: 'assets a text, and every other field of the wrong type',
    config: () => ({
      launcher_name: 'Quarn Craft',
      server_packs: [{ id: 'odd', name: { ru: 'x' }, version: 12, modloader: null, mc_version: [1], download_url: false, assets: 'none' }],
    }),
    shown: ['odd'],
    name: 'Quarn Craft',
    logos: 0,
  },
  {
    why: 'list entries that are no records, or records without a text id',
    config: () => ({ launcher_name: 'Quarn Craft', server_packs: [null, 7, 'x', [], { name: 'no id' }, { id: 3 }, packs()[0]] }),
    shown: ['valley'],
    name: 'Quarn Craft',
    logos: 1,
  },
  {
    why: 'a pack list that is no list',
    config: () => ({ launcher_name: 'Quarn Craft', server_packs: { valley: packs()[0] } }),
    shown: [],
    name: 'Quarn Craft',
    logos: 0,
  },
  {
    why: 'damaged top-level texts and link lists',
    config: () => ({
      launcher_name: { text: 'Quarn' },
      launcher_version: 3,
      launcher_download_url: ['x'],
      server_packs: [packs()[0]],
      news: [null, { title: { b: 1 }, url: 5, description: 7 }, 'x'],
      wiki: 'wiki',
    }),
    shown: ['valley'],
    name: 'Quarn Launcher',
    logos: 1,
  },
];

describe('a damaged configuration', () => {
  it.each(rows)('$why keeps the title bar and its buttons', async ({ config, shown, name, logos }) => {
    const page = await openPage(files.browser(), files.server().origin, { config: config() });
    await expect.poll(() => calls(page).then((c) => c.some((call) => call.cmd === 'get_launcher_version'))).toBe(true);
    await expect
      .poll(() => page.locator('[data-pack-id]').evaluateAll((els) => els.map((e) => e.getAttribute('data-pack-id'))))
      .toEqual(shown);
    const bar = page.getByTestId('title-bar');
    expect(await bar.getAttribute('data-quarn-drag-region')).toBe('true');
    expect(await bar.getByTestId('launcher-name').textContent()).toBe(name);
    for (const title of WINDOW_BUTTONS) expect(await bar.getByTitle(title).isVisible()).toBe(true);
    expect(await page.getByTestId('render-failure').count()).toBe(0);
    expect(await page.getByTestId(shown.length > 0 ? 'content-view' : 'content-placeholder').isVisible()).toBe(true);
    expect(await page.getByTestId('pack-logo').count()).toBe(logos);
    // An image without an address is left out rather than drawn broken.
    expect(await page.locator('img:not([src])').count()).toBe(0);
    expect(pageErrors(page)).toEqual([]);

    await bar.getByTitle('Закрыть').click();
    await expect.poll(() => calls(page).then((c) => c.some((call) => call.cmd === 'plugin:window|close'))).toBe(true);
    await page.close();
  });
});
