// Serves the built page on 127.0.0.1 and drives it in Debian's Chromium against the fake backend.
import { build } from 'esbuild';
import { mkdtempSync, mkdirSync, readFileSync, rmSync, existsSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { chromium, type BrowserContext, type Page } from 'playwright-core';
import { afterAll, beforeAll } from 'vitest';
import type { Scenario } from '../test-support/scenario';

export const UI_DIR = resolve(__dirname, '..');
export const DIST_DIR = join(UI_DIR, 'dist');
export const FIXTURES_DIR = join(__dirname, 'fixtures');
export const ARTIFACTS_DIR = join(UI_DIR, 'test-artifacts');

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.json': 'application/json',
};

function safeJoin(root: string, urlPath: string): string | null {
  const full = normalize(join(root, decodeURIComponent(urlPath)));
  return full === root || full.startsWith(root + sep) ? full : null;
}

// The page's files as the shell serves them: unknown paths answer with the page document.
export async function startPageServer(): Promise<{ origin: string; close: () => Promise<void> }> {
  const server: Server = createServer((req, res) => {
    const path = new URL(req.url ?? '/', 'http://127.0.0.1').pathname;
    const fromFixtures = path.startsWith('/fixtures/');
    const file = fromFixtures ? safeJoin(FIXTURES_DIR, path.slice('/fixtures/'.length)) : safeJoin(DIST_DIR, path);
    const target = file && existsSync(file) && !file.endsWith(sep) && extname(file) ? file : fromFixtures ? null : join(DIST_DIR, 'index.html');
    if (!target || !existsSync(target)) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'content-type': TYPES[extname(target)] ?? 'application/octet-stream' });
    res.end(readFileSync(target));
  });
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  const { port } = server.address() as AddressInfo;
  return {
    origin: `http://127.0.0.1:${port}`,
    close: () => new Promise<void>((done) => server.close(() => done())),
  };
}

let bundled: string | undefined;
async function fakeBackendScript(): Promise<string> {
  if (!bundled) {
    const out = await build({
      entryPoints: [join(UI_DIR, 'test-support/browserEntry.ts')],
      bundle: true,
      format: 'iife',
      globalName: 'QuarnFake',
      write: false,
      target: 'es2020',
      // Init scripts may run inside a function, where a top-level var would stay local.
      footer: { js: 'globalThis.QuarnFake = QuarnFake;' },
    });
    bundled = out.outputFiles[0].text;
  }
  return bundled;
}

export interface Browser {
  context: BrowserContext;
  close: () => Promise<void>;
}

export async function launchBrowser(): Promise<Browser> {
  const userDataDir = mkdtempSync(join(tmpdir(), 'quarn-page-'));
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    viewport: { width: 1280, height: 800 },
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      // WebGL (the 3-D skin preview) through the software renderer.
      '--enable-unsafe-swiftshader',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
  // Nothing leaves the loopback interface.
  await context.route('**/*', (route) => {
    const host = new URL(route.request().url()).hostname;
    return host === '127.0.0.1' ? route.continue() : route.abort();
  });
  return {
    context,
    close: async () => {
      await context.close();
      rmSync(userDataDir, { recursive: true, force: true });
    },
  };
}

const pageErrorLists = new WeakMap<Page, string[]>();
// Collects the page's uncaught errors, for pageErrors.
export function trackErrors(page: Page): void {
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  pageErrorLists.set(page, errors);
}
export function pageErrors(page: Page): string[] {
  const errors = pageErrorLists.get(page);
  if (!errors) throw new Error('pageErrors of a page that trackErrors was not given');
  return errors;
}

// Opens the built page with the fake backend installed before any page script runs; `options.fakeClock` gives the
// page Playwright's clock, so a test moves time on instead of waiting it out.
export async function openPage(browser: Browser, origin: string, scenario: Scenario, options: { fakeClock?: boolean } = {}): Promise<Page> {
  const page = await browser.context.newPage();
  if (options.fakeClock) await page.clock.install();
  await page.addInitScript(await fakeBackendScript());
  await page.addInitScript((s) => {
    const w = window as unknown as { QuarnFake: { installScenario: (s: unknown) => { ipc: unknown } }; __fake: unknown; __QUARN_IPC__: unknown };
    const fake = w.QuarnFake.installScenario(s);
    w.__fake = fake;
    w.__QUARN_IPC__ = fake.ipc;
  }, scenario);
  trackErrors(page);
  await page.goto(`${origin}/`);
  return page;
}

export function fixtureConfig(origin: string): Record<string, unknown> {
  const text = readFileSync(join(FIXTURES_DIR, 'config.json'), 'utf8').replaceAll('http://127.0.0.1/', `${origin}/`);
  return JSON.parse(text);
}

export async function screenshot(page: Page, name: string): Promise<void> {
  mkdirSync(ARTIFACTS_DIR, { recursive: true });
  // Let entry animations (at most 0.6 s) and colour transitions finish.
  await page.waitForTimeout(700);
  await page.screenshot({ path: join(ARTIFACTS_DIR, `${name}.png`) });
}

// Runs code inside the page against the fake backend.
export type FakeInPage = import('../test-support/fakeBackend').FakeBackend;
export async function calls(page: Page): Promise<Array<{ cmd: string; args: Record<string, unknown> }>> {
  return page.evaluate(() => (window as unknown as { __fake: FakeInPage }).__fake.calls);
}
export async function emit(page: Page, event: string, payload: unknown): Promise<void> {
  await page.evaluate(([e, p]) => (window as unknown as { __fake: FakeInPage }).__fake.emit(e as string, p), [event, payload]);
}

// The buttons of a part of the page that a screen reader could only call "button": lines of its aria snapshot.
export async function unnamedButtons(page: Page, selector = 'body'): Promise<string[]> {
  const tree = await page.locator(selector).ariaSnapshot();
  return tree.split('\n').filter((line) => /^- button(:|$)/.test(line.trim()));
}

export type PageServer = Awaited<ReturnType<typeof startPageServer>>;

// One page server and one browser for a test file, stopped after its last test.
export function useBrowser(): { server: () => PageServer; browser: () => Browser } {
  let server: PageServer | undefined;
  let browser: Browser | undefined;
  beforeAll(async () => {
    server = await startPageServer();
    browser = await launchBrowser();
  });
  afterAll(async () => {
    await browser?.close();
    await server?.close();
  });
  return { server: () => server!, browser: () => browser! };
}
