// Dialogs keep the keyboard, and menus take the clicks a player makes, with real key presses and pointer clicks.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import type { Scenario } from '../test-support/scenario';
import { calls, fixtureConfig, openPage, pageErrors, unnamedButtons, useBrowser } from './harness';

const files = useBrowser();

const account = { accessToken: 'at-1', clientToken: 'ct-1', accountId: 'uuid-1', accountName: 'kestrel' };

// Signed in, with the first pack installed in an older version, so every dialog can be reached.
async function open(scenario: Partial<Scenario> = {}): Promise<Page> {
  const page = await openPage(files.browser(), files.server().origin, {
    config: { ...fixtureConfig(files.server().origin), launcher_version: '0.2.0' },
    settings: account,
    instances: { valley: { installed: true, recorded: '1.1.0' } },
    entries: { valley: [{ name: 'saves', is_dir: true }, { name: 'options.txt', is_dir: false }] },
    ...scenario,
  });
  await page.getByTestId('main-button').filter({ hasText: 'ОБНОВИТЬ' }).waitFor();
  return page;
}

// Where focus is after each press: inside the dialog or not, and a name for the focused element.
async function pressAndTrack(page: Page, dialog: string, key: string, presses: number) {
  const seen: Array<{ inside: boolean; name: string; ring: string | null }> = [];
  for (let i = 0; i < presses; i += 1) {
    await page.keyboard.press(key);
    seen.push(
      await page.evaluate((id) => {
        const active = document.activeElement;
        const box = document.querySelector(`[data-testid="${id}"]`);
        const label = active?.getAttribute('data-testid') ?? active?.getAttribute('title') ?? active?.textContent?.trim() ?? '';
        // The place in the document tells apart stops that look alike (the rows' checkboxes).
        const place = active ? [...document.querySelectorAll('*')].indexOf(active) : -1;
        const style = active ? getComputedStyle(active) : null;
        return {
          inside: !!box && !!active && box.contains(active),
          name: `${place}:${active?.tagName}:${label}`,
          ring: active?.tagName === 'BUTTON' ? `${style!.outlineStyle} ${style!.outlineColor}` : null,
        };
      }, dialog),
    );
  }
  return seen;
}

const focusedMatches = (page: Page, selector: string) =>
  page.evaluate((s) => document.activeElement === document.querySelector(s), selector);

const dialogs: Array<{
  name: string;
  dialog: string;
  open: (page: Page) => Promise<unknown>;
  close: string;
  // What focus returns to; null where the opener is gone with the dialog's opening (a menu entry) or there is none.
  opener: string | null;
  scenario?: Partial<Scenario>;
}> = [
  { name: 'settings', dialog: 'settings-dialog', open: (p) => p.getByTitle('Настройки').click(), close: 'settings-close', opener: '[title="Настройки"]' },
  { name: 'account', dialog: 'account-dialog', open: (p) => p.getByTestId('account-chip').click(), close: 'account-close', opener: '[data-testid="account-chip"]' },
  {
    name: 'skin customizer over the account dialog',
    dialog: 'skin-dialog',
    open: async (p) => {
      await p.getByTestId('account-chip').click();
      await p.getByTestId('customize-skin').click();
    },
    close: 'skin-close',
    opener: '[data-testid="customize-skin"]',
  },
  { name: 'console', dialog: 'console-overlay', open: (p) => p.getByTestId('console-button').click(), close: 'console-close', opener: '[data-testid="console-button"]' },
  {
    name: 'selective backup',
    dialog: 'selective-dialog',
    open: async (p) => {
      await p.getByTestId('main-button').click();
      await p.getByRole('button', { name: /Выборочный бекап/ }).click();
      await p.getByTestId('selective-dialog').getByText('options.txt').waitFor();
    },
    close: 'selective-cancel',
    opener: null,
  },
  {
    name: 'launcher update',
    dialog: 'update-dialog',
    open: (p) => p.getByTestId('update-dialog').waitFor(),
    close: 'update-later',
    opener: null,
    scenario: { config: fixtureConfig('') },
  },
];

describe('dialogs keep the keyboard', () => {
  it('three Tabs and Enter in the settings dialog press nothing behind it', async () => {
    const page = await open();
    await page.getByTitle('Настройки').click();
    await page.getByTestId('settings-dialog').waitFor();
    for (let i = 0; i < 3; i += 1) await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    expect((await calls(page)).filter((c) => c.cmd.startsWith('plugin:window'))).toEqual([]);
    expect(await page.getByTestId('settings-dialog').isVisible()).toBe(true);
    await page.close();
  });

  it.each(dialogs)('$name: Tab and Shift+Tab cycle inside, and closing gives focus back', async ({ dialog, open: show, close, opener, scenario }) => {
    const page = await open(scenario);
    await show(page);
    await page.getByTestId(dialog).waitFor();
    // Every button says what it is, also those that show only an icon.
    expect(await unnamedButtons(page, `[data-testid="${dialog}"]`)).toEqual([]);
    const forward = await pressAndTrack(page, dialog, 'Tab', 14);
    expect(forward.filter((f) => !f.inside)).toEqual([]);
    // A focused button shows a ring in the page's accent, not the web view's blue.
    expect(new Set(forward.flatMap((f) => (f.ring ? [f.ring] : [])))).toEqual(new Set(['solid rgb(132, 204, 22)']));
    // Every stop comes round again: the walk wraps instead of leaving the dialog.
    const cycle = new Set(forward.map((f) => f.name)).size;
    expect(cycle).toBeGreaterThanOrEqual(2);
    expect(cycle).toBeLessThan(14);
    for (let i = cycle; i < forward.length; i += 1) expect(forward[i].name).toBe(forward[i - cycle].name);
    const backward = await pressAndTrack(page, dialog, 'Shift+Tab', cycle + 1);
    expect(backward.filter((f) => !f.inside)).toEqual([]);
    expect(backward.slice(0, cycle).map((f) => f.name)).toEqual(
      [...Array(cycle).keys()].map((k) => forward[(forward.length - 2 - k + cycle * 4) % cycle].name),
    );

    // Closed from the keyboard, with the dialog's own close control.
    for (let i = 0; i < 30 && !(await focusedMatches(page, `[data-testid="${close}"]`)); i += 1) await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    await expect.poll(() => page.getByTestId(dialog).count()).toBe(0);
    if (opener) expect(await focusedMatches(page, opener)).toBe(true);
    expect((await calls(page)).filter((c) => c.cmd.startsWith('plugin:window'))).toEqual([]);
    expect(pageErrors(page)).toEqual([]);
    await page.close();
  });
});

async function centre(page: Page, testId: string): Promise<{ x: number; y: number }> {
  const box = (await page.getByTestId(testId).boundingBox())!;
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

async function clickAt(page: Page, point: { x: number; y: number }) {
  await page.mouse.click(point.x, point.y);
}

describe('check boxes', () => {
  it('an unchecked box is dark with the page border, a checked one filled with the accent', async () => {
    const page = await open();
    await page.getByTestId('main-button').click();
    await page.getByRole('button', { name: /Выборочный бекап/ }).click();
    const dialog = page.getByTestId('selective-dialog');
    await dialog.getByText('saves').click();
    // Away from the rows: hovering a row's label lights its box's border.
    await page.mouse.move(5, 400);
    const look = (i: number) =>
      dialog.locator('input[type="checkbox"]').nth(i).evaluate((box) => {
        const s = getComputedStyle(box);
        return { checked: (box as HTMLInputElement).checked, background: s.backgroundColor, border: s.borderTopColor };
      });
    // Polled: the colours change over 0.15 s.
    await expect.poll(() => look(0)).toEqual({ checked: false, background: 'rgb(10, 10, 15)', border: 'rgb(42, 42, 58)' });
    await expect.poll(() => look(1)).toEqual({ checked: true, background: 'rgb(132, 204, 22)', border: 'rgb(132, 204, 22)' });
    await page.close();
  });
});

describe('menus take the clicks a player makes', () => {
  it('the pack menu and the update menu never show together; a press on the main button only closes the pack menu', async () => {
    const page = await open();
    const main = await centre(page, 'main-button');
    const menuButton = await centre(page, 'pack-menu-button');
    const shown = async () => ({ pack: await page.getByTestId('pack-menu').count(), update: await page.getByTestId('update-menu').count() });
    const steps: Array<{ press: { x: number; y: number }; then: { pack: number; update: number } }> = [
      { press: menuButton, then: { pack: 1, update: 0 } },
      // The click-away layer takes the press: the menu closes and ОБНОВИТЬ does not open the other one.
      { press: main, then: { pack: 0, update: 0 } },
      { press: main, then: { pack: 0, update: 1 } },
      { press: menuButton, then: { pack: 0, update: 0 } },
      { press: menuButton, then: { pack: 1, update: 0 } },
      { press: menuButton, then: { pack: 0, update: 0 } },
    ];
    for (const [i, step] of steps.entries()) {
      await clickAt(page, step.press);
      await page.waitForTimeout(150);
      expect({ i, ...(await shown()) }).toEqual({ i, ...step.then });
    }
    expect(await page.getByTestId('main-button').textContent()).toBe('ОБНОВИТЬ');
    await page.close();
  });


  it.each([
    { where: 'the empty middle of the content', at: async () => ({ x: 700, y: 360 }), opened: null },
    { where: 'the pack menu button', at: (p: Page) => centre(p, 'pack-menu-button'), opened: 'pack-menu' },
    { where: 'the settings button of the title bar', at: async (p: Page) => centre(p, 'title-bar').then(() => p.getByTitle('Настройки').boundingBox()).then((b) => ({ x: b!.x + b!.width / 2, y: b!.y + b!.height / 2 })), opened: 'settings-dialog' },
  ])('a second press on ОБНОВИТЬ keeps the update menu; a press on $where only closes it', async ({ at, opened }) => {
    const page = await open();
    const button = await centre(page, 'main-button');
    await clickAt(page, button);
    await page.getByTestId('update-menu').waitFor();
    await clickAt(page, button);
    await page.waitForTimeout(150);
    expect(await page.getByTestId('update-menu').isVisible()).toBe(true);
    await clickAt(page, await at(page));
    await expect.poll(() => page.getByTestId('update-menu').count()).toBe(0);
    if (opened) expect(await page.getByTestId(opened).count()).toBe(0);
    expect(await page.getByTestId('selective-dialog').count()).toBe(0);
    await page.close();
  });

  it.each([
    { where: 'left of the card', at: (card: Box) => ({ x: card.x - 150, y: card.y + card.height / 2 }) },
    { where: 'right of the card', at: (card: Box) => ({ x: card.x + card.width + 150, y: card.y + card.height / 2 }) },
    { where: 'above the card, over the title bar', at: (card: Box) => ({ x: card.x + card.width / 2, y: 20 }) },
    { where: 'on the model preview', at: (card: Box) => ({ x: card.x + card.width / 2, y: card.y + 120 }) },
  ])('a click $where closes the Classic/Slim menu and leaves the customizer open', async ({ at }) => {
    const page = await open();
    await page.getByTestId('account-chip').click();
    await page.getByTestId('customize-skin').click();
    const card = (await page.getByTestId('skin-dialog').boundingBox())!;
    // Let the card's opening animation end before measuring what a click reaches.
    await page.waitForTimeout(400);
    await clickAt(page, await centre(page, 'change-skin'));
    await page.getByTestId('model-menu').waitFor();
    await clickAt(page, at(card));
    await expect.poll(() => page.getByTestId('model-menu').count()).toBe(0);
    expect(await page.getByTestId('skin-dialog').isVisible()).toBe(true);
    expect(await page.getByTestId('account-dialog').isVisible()).toBe(true);
    expect((await calls(page)).filter((c) => c.cmd.startsWith('plugin:window'))).toEqual([]);
    await page.close();
  });
});

type Box = { x: number; y: number; width: number; height: number };
