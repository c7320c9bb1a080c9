// The page when the network or a server fails, against the real backend (quarn-ipc) and the loopback stack, with
// small loopback servers of the test's own that hold, stall or fail on demand.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { signIn } from './accountSteps';
import { pageErrors, screenshot, trackErrors, useBrowser } from './harness';
import { haveRealBackend, haveStack, startIpcHost, startStack, type IpcHost, type Stack } from './realBackend';

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

// A loopback server that answers with `handle`; its port is free until it listens.
async function serve(handle: (req: IncomingMessage, res: ServerResponse) => void): Promise<{ url: string; server: Server }> {
  const server = createServer(handle);
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  return { url: `http://127.0.0.1:${(server.address() as AddressInfo).port}`, server };
}

// A port nothing listens on: bound, then let go.
async function deadPort(): Promise<number> {
  const { server } = await serve(() => {});
  const { port } = server.address() as AddressInfo;
  await new Promise((done) => server.close(done));
  return port;
}

describe.skipIf(!haveRealBackend || !haveStack)('the page when the network or a server fails', () => {
  const files = useBrowser();
  let stack: Stack;
  let work: string;
  const hosts: IpcHost[] = [];
  const servers: Server[] = [];

  beforeAll(async () => {
    // A pack of a few megabytes, so its download lasts long enough to stall in the middle.
    stack = await startStack(['--pack-mb', '4']);
    work = mkdtempSync(join(tmpdir(), 'quarn-network-'));
  });
  afterAll(async () => {
    for (const host of hosts) await host.close();
    for (const server of servers) server.closeAllConnections();
    for (const server of servers) await new Promise((done) => server.close(done));
    await stack?.stop();
    if (work) rmSync(work, { recursive: true, force: true });
  });

  async function ownServer(handle: (req: IncomingMessage, res: ServerResponse) => void) {
    const made = await serve(handle);
    servers.push(made.server);
    return made.url;
  }

  // One start of the launcher on the data folder `folder`; the page's console lines are kept.
  async function start(folder: string, env: Record<string, string> = {}, configUrl = stack.configUrl) {
    const host = startIpcHost({ ...stack.env, APPDATA: join(work, folder, 'appdata'), HOME: join(work, folder, 'home'), ...env });
    hosts.push(host);
    const page = await files.browser().context.newPage();
    trackErrors(page);
    const logged: string[] = [];
    page.on('console', (message) => logged.push(message.text()));
    await host.attach(page, configUrl);
    await page.goto(`${files.server().origin}/`);
    const stop = async () => {
      await page.close();
      await host.close();
    };
    return { page, host, logged, stop };
  }
  const settingsFile = (folder: string) => join(work, folder, 'appdata', '.quarn_launcher', 'settings.json');
  const label = (page: Page) => page.getByTestId('account-label').textContent();
  const savedToken = (host: IpcHost) =>
    (host.calls.filter((c) => c.cmd === 'save_settings').at(-1)!.args as { settings: { accessToken: string; clientToken: string } }).settings;

  async function signedInOnce(folder: string) {
    const first = await start(folder);
    await first.page.locator(`[data-pack-id="${stack.packId}"]`).waitFor();
    await first.page.getByTestId('account-chip').click();
    await signIn(first.page, stack.account.username, stack.account.password);
    await first.page.getByTestId('account-card').waitFor();
    await expect.poll(() => JSON.parse(readFileSync(settingsFile(folder), 'utf8')).accountName).toBe(stack.account.name);
    const tokens = savedToken(first.host);
    await first.stop();
    return tokens;
  }

  it('drops the stored session only when the server refuses it, whatever else the refresh at start meets', async () => {
    await signedInOnce('kept');
    const stored = readFileSync(settingsFile('kept'));
    const json = (status: number, body: unknown) => (_req: IncomingMessage, res: ServerResponse) =>
      res.writeHead(status, { 'content-type': 'application/json' }).end(JSON.stringify(body));
    const plain = (status: number, type: string, body: string) => (_req: IncomingMessage, res: ServerResponse) =>
      res.writeHead(status, { 'content-type': type }).end(body);
    let answer: (req: IncomingMessage, res: ServerResponse) => void = () => {};
    const server = await ownServer((req, res) => answer(req, res));
    const offline = `http://127.0.0.1:${await deadPort()}`;
    const fallback = 'Ошибка сервера авторизации.';
    const undecodable = 'Некорректный ответ сервера авторизации: error decoding response body';
    const rows: Array<{ why: string; answer?: typeof answer; signsOut: boolean; logged: string }> = [
      { why: '403 with the server\'s error', answer: json(403, { error: 'ForbiddenOperationException', errorMessage: 'Invalid token.' }), signsOut: true, logged: 'Invalid token.' },
      { why: '401 with the server\'s error', answer: json(401, { error: 'Unauthorized' }), signsOut: true, logged: 'Unauthorized' },
      { why: '404 with an HTML body', answer: plain(404, 'text/html', '<h1>Not Found</h1>'), signsOut: false, logged: fallback },
      { why: '500 with a JSON message', answer: json(500, { error: 'InternalError', errorMessage: 'Внутренняя ошибка' }), signsOut: false, logged: 'Внутренняя ошибка' },
      { why: '500 without a body', answer: plain(500, 'text/plain', ''), signsOut: false, logged: fallback },
      { why: '502 with a JSON error', answer: json(502, { error: 'Bad Gateway' }), signsOut: false, logged: 'Bad Gateway' },
      { why: '502 with an HTML body', answer: plain(502, 'text/html', '<h1>Bad Gateway</h1>'), signsOut: false, logged: fallback },
      { why: '503 with a JSON message', answer: json(503, { error: 'ServiceUnavailable', errorMessage: 'Сервер на обслуживании' }), signsOut: false, logged: 'Сервер на обслуживании' },
      { why: '503 without a body', answer: plain(503, 'text/plain', ''), signsOut: false, logged: fallback },
      {
        why: 'a 200 whose body stalls past the limit',
        answer: (_req, res) => res.writeHead(200, { 'content-type': 'application/json', 'content-length': '300' }).write('{"accessToken":'),
        signsOut: false,
        logged: undecodable,
      },
      { why: 'a 200 with an unreadable body', answer: plain(200, 'application/json', '{"accessToken":"a"}'), signsOut: false, logged: undecodable },
      { why: 'no connection', signsOut: false, logged: 'Не удалось подключиться к серверу авторизации: error sending request' },
    ];
    for (const row of rows) {
      writeFileSync(settingsFile('kept'), stored);
      if (row.answer) answer = row.answer;
      const run = await start('kept', { QUARN_AUTH_SERVER: row.answer ? server : offline, QUARN_HTTP_TIMEOUT_MS: '1500' });
      await expect.poll(() => run.logged.find((line) => line.startsWith('refreshAccount error:')), { message: row.why }).toContain(row.logged);
      if (row.signsOut) {
        await expect.poll(() => label(run.page), { message: row.why }).toBe('Войти');
        await expect.poll(() => JSON.parse(readFileSync(settingsFile('kept'), 'utf8')), { message: row.why })
          .toMatchObject({ accessToken: '', clientToken: '', accountId: '', accountName: '' });
      } else {
        expect(await label(run.page), row.why).toBe(stack.account.name);
        expect(run.host.calls.filter((c) => c.cmd === 'save_settings'), row.why).toEqual([]);
        expect(readFileSync(settingsFile('kept')).equals(stored), row.why).toBe(true);
      }
      if (row.why === 'no connection') await screenshot(run.page, 'real-session-kept-offline');
      await run.stop();
    }
    writeFileSync(settingsFile('kept'), stored);

    // Back online the kept tokens refresh as ever: the name shows and the new tokens are saved.
    const online = await start('kept');
    await expect.poll(() => online.host.calls.some((c) => c.cmd === 'save_settings')).toBe(true);
    expect(await label(online.page)).toBe(stack.account.name);
    expect(online.logged.filter((line) => line.startsWith('refreshAccount error:'))).toEqual([]);
    expect(readFileSync(settingsFile('kept')).equals(stored)).toBe(false);
    expect(pageErrors(online.page)).toEqual([]);
    await online.stop();
  });

  it('signs out when the server refuses the stored session', async () => {
    const tokens = await signedInOnce('refused');
    // Another client refreshes the same session first: the server forgets the stored token.
    const answer = await fetch(`${stack.env.QUARN_AUTH_SERVER}/auth/refresh`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ accessToken: tokens.accessToken, clientToken: tokens.clientToken }),
    });
    expect(answer.status).toBe(200);

    const run = await start('refused');
    await expect.poll(() => label(run.page)).toBe('Войти');
    await expect.poll(() => run.logged.find((line) => line.startsWith('refreshAccount error:'))).toContain('Invalid token.');
    await expect.poll(() => JSON.parse(readFileSync(settingsFile('refused'), 'utf8')).accessToken).toBe('');
    expect(JSON.parse(readFileSync(settingsFile('refused'), 'utf8')).accountName).toBe('');
    await run.stop();
  });

  it('says the pack list is loading, then names an error status or a lost connection without the fresh query', async () => {
    const served = await (await fetch(stack.configUrl)).text();
    let answer: 'hold' | '503' | 'ok' = 'hold';
    const held: ServerResponse[] = [];
    const host = await ownServer((_req, res) => {
      if (answer === 'hold') held.push(res);
      else if (answer === '503') res.writeHead(503).end('down for maintenance');
      else res.writeHead(200, { 'content-type': 'application/json' }).end(served);
    });
    const configUrl = `${host}/config.json`;
    const run = await start('config-status', {}, configUrl);
    await expect.poll(() => held.length).toBe(1);
    await expect.poll(() => run.page.getByTestId('content-loading').textContent()).toBe('Загрузка списка сборок...');
    await screenshot(run.page, 'real-config-loading');
    answer = '503';
    held[0].writeHead(503).end();
    const failure = run.page.getByTestId('config-failure');
    await failure.waitFor();
    expect(await failure.getByTestId('config-failure-text').textContent()).toBe(
      'Не удалось загрузить список сборок: сервер ответил ошибкой. Попробуйте снова позже.',
    );
    expect(await failure.getByTestId('config-failure-detail').textContent()).toBe(`HTTP 503 Service Unavailable ${configUrl}`);
    await screenshot(run.page, 'real-config-error-status');
    answer = 'ok';
    await run.page.getByTestId('retry-config').click();
    await run.page.locator(`[data-pack-id="${stack.packId}"]`).waitFor();
    await run.stop();

    const nowhere = `http://127.0.0.1:${await deadPort()}/config.json`;
    const offline = await start('config-refused', {}, nowhere);
    await offline.page.getByTestId('config-failure').waitFor();
    expect(await offline.page.getByTestId('config-failure-text').textContent()).toBe(
      'Не удалось загрузить список сборок. Проверьте подключение к интернету и попробуйте снова.',
    );
    expect(await offline.page.getByTestId('config-failure-detail').textContent()).toBe(`error sending request for url (${nowhere})`);
    expect(pageErrors(offline.page)).toEqual([]);
    await offline.stop();
  });

  it("drops a stalled download's speed and shows it again when bytes flow, the percent staying", async () => {
    const config = await (await fetch(stack.configUrl)).json();
    const archive = Buffer.from(await (await fetch(config.server_packs[0].download_url)).arrayBuffer());
    // The archive in pieces: a second and a half at about 1.6 MB/s, silence until released, then the rest slower.
    const piece = 32 * 1024;
    let sent = 0;
    let stalledAt = 0;
    let release = () => {};
    const released = new Promise<void>((done) => {
      release = done;
    });
    const host = await ownServer(async (req, res) => {
      if (req.url?.startsWith('/config.json')) {
        const ours = { ...config, server_packs: [{ ...config.server_packs[0], download_url: `${host}/pack.zip` }] };
        res.writeHead(200, { 'content-type': 'application/json' }).end(JSON.stringify(ours));
        return;
      }
      res.writeHead(200, { 'content-type': 'application/zip', 'content-length': String(archive.length) });
      const until = Date.now() + 1500;
      while (Date.now() < until && sent + piece < archive.length) {
        res.write(archive.subarray(sent, sent + piece));
        sent += piece;
        await sleep(20);
      }
      stalledAt = Date.now();
      await released;
      while (sent < archive.length) {
        res.write(archive.subarray(sent, sent + piece));
        sent += piece;
        await sleep(40);
      }
      res.end();
    });
    expect(archive.length).toBeGreaterThan(3 * 1024 * 1024);

    const run = await start('stall', {}, `${host}/config.json`);
    const { page } = run;
    await expect.poll(() => page.getByTestId('main-button').textContent()).toBe('СКАЧАТЬ');
    await page.getByTestId('main-button').click();
    const speed = () => page.getByTestId('progress-speed').count();
    await expect.poll(speed).toBe(1);
    await expect.poll(() => stalledAt).toBeGreaterThan(0);
    // Nothing arrives: within the stall's time (and a busy machine's slack) the speed and time left are gone.
    await expect.poll(speed, { timeout: 8000 }).toBe(0);
    const percent = await page.getByTestId('main-button').textContent();
    expect(percent).toMatch(/^\d+%$/);
    expect(await page.getByTestId('progress-percent').textContent()).toBe(percent);
    await page.getByTestId('main-button-group').hover();
    await screenshot(page, 'real-download-stalled');
    release();
    await expect.poll(speed).toBe(1);
    await expect.poll(() => page.getByTestId('main-button').getAttribute('data-status'), { timeout: 30_000 }).not.toBe('downloading');
    expect(await page.getByTestId('main-button').getAttribute('data-status')).toBe('installed');
    expect(pageErrors(page)).toEqual([]);
    await run.stop();
  });
});
