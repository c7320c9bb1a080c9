import { act, fireEvent, render, screen } from '@testing-library/react';
import { StrictMode } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { emptySettings, installFake, pack, settle } from '../test/fake';
import { useLauncherStore } from '../store/useLauncherStore';
import LauncherApp from './LauncherApp';

function startFake(settings = emptySettings, doc: unknown = { server_packs: [pack('a'), pack('b')], launcher_version: '0.2.0' }) {
  const fake = installFake();
  fake.handle('fetch_config', () => fake.hold('config'));
  fake.handle('load_settings', () => settings);
  fake.handle('get_launcher_version', () => '0.2.0');
  fake.handle('get_instance_info', () => ({ installed: false }));
  fake.handle('save_settings', () => null);
  return { fake, doc };
}

async function mount() {
  render(
    <StrictMode>
      <LauncherApp />
    </StrictMode>,
  );
  await act(() => settle());
}

describe('LauncherApp start-up', () => {
  it('loads settings while the configuration is still on its way, then refreshes the restored account', async () => {
    const { fake, doc } = startFake({ ...emptySettings, accountName: 'Steve', accessToken: 'at', clientToken: 'ct', accountId: 'id' });
    fake.handle('refresh_account', () => ({ accessToken: 'at2', clientToken: 'ct', selectedProfile: { id: 'id', name: 'Steve' } }));
    await mount();
    // Strict mode runs effects twice; the start-up still happens once.
    expect(fake.commands()).toEqual([
      'fetch_config', 'load_settings', 'refresh_account', 'save_settings',
    ]);
    expect(screen.getByTestId('launcher-name')).toHaveTextContent('Quarn Launcher');
    expect(screen.queryByTestId('launcher-version')).toBeNull();
    // No invitation to choose a pack before there is a list to choose from.
    expect(screen.queryByTestId('content-placeholder')).toBeNull();
    await act(async () => {
      fake.release('config', { ...(doc as object), launcher_name: 'Quarn Craft', launcher_version: '0.3.0' });
      await settle();
    });
    expect(screen.getByTestId('launcher-version')).toHaveTextContent('v0.3.0');
    expect(screen.getByTestId('launcher-name')).toHaveTextContent('Quarn Craft');
    expect(screen.getAllByRole('button').filter((b) => b.dataset.packId).map((b) => b.dataset.packId)).toEqual(['a', 'b']);
  });

  it.each([
    { account: null, letter: '?', label: 'Войти', title: 'Войти в аккаунт' },
    { account: { name: 'steve', id: 'x', accessToken: 'a', clientToken: 'c' }, letter: 'S', label: 'steve', title: 'Аккаунт' },
    { account: { name: '', id: 'x', accessToken: 'a', clientToken: 'c' }, letter: '?', label: 'Войти', title: 'Аккаунт' },
  ])('account chip for $label', async ({ account, letter, label, title }) => {
    startFake();
    await mount();
    act(() => useLauncherStore.setState({ account }));
    expect(screen.getByTestId('account-letter')).toHaveTextContent(letter);
    expect(screen.getByTestId('account-label')).toHaveTextContent(label);
    expect(screen.getByTestId('account-chip')).toHaveAttribute('title', title);
    fireEvent.click(screen.getByTestId('account-chip'));
    expect(useLauncherStore.getState().showAccount).toBe(true);
  });

  it('marks the bar itself as the drag region, and its window buttons call the window operations', async () => {
    const { fake } = startFake();
    await mount();
    const bar = screen.getByTestId('title-bar');
    expect(bar).toHaveAttribute('data-quarn-drag-region', 'true');
    // Only the bar's own surface drags: nothing inside it carries the marker.
    expect(bar.querySelectorAll('[data-quarn-drag-region]')).toHaveLength(0);
    fireEvent.click(screen.getByTitle('Свернуть'));
    fireEvent.click(screen.getByTitle('Развернуть'));
    fireEvent.click(screen.getByTitle('Закрыть'));
    expect(fake.calls.filter((c) => c.cmd.startsWith('plugin:window'))).toEqual([
      { cmd: 'plugin:window|minimize', args: { label: 'main' } },
      { cmd: 'plugin:window|toggle_maximize', args: { label: 'main' } },
      { cmd: 'plugin:window|close', args: { label: 'main' } },
    ]);
  });

  it('console button toggles the overlay and shows a dot once there is output', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    startFake();
    await mount();
    expect(screen.queryByTestId('console-dot')).toBeNull();
    act(() => useLauncherStore.getState().addMinecraftLog('hello'));
    expect(screen.getByTestId('console-dot')).toBeInTheDocument();
    fireEvent.click(screen.getByTestId('console-button'));
    expect(screen.getByTestId('console-overlay')).toHaveTextContent('hello');
    fireEvent.click(screen.getByTestId('console-close'));
    expect(screen.queryByTestId('console-overlay')).toBeNull();
  });

  it('a content that cannot be drawn leaves the title bar and a reload that draws it again', async () => {
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { fake, doc } = startFake();
    await mount();
    // A record that skipped the configuration reader: drawing its missing assets throws.
    act(() => useLauncherStore.setState({ packs: [{ id: 'a', version: '1' }] as never, selectedPackId: 'a', showSettings: true }));
    expect(screen.getByTestId('render-failure')).toHaveTextContent('Не удалось показать сборки: конфигурация повреждена.');
    for (const title of ['Настройки', 'Свернуть', 'Развернуть', 'Закрыть']) expect(screen.getByTitle(title)).toBeInTheDocument();
    expect(consoleError.mock.calls.some(([label]) => label === 'render error:')).toBe(true);
    fireEvent.click(screen.getByTestId('reload-config'));
    await act(async () => {
      fake.release('config', doc);
      await settle();
    });
    expect(fake.commands().filter((c) => c === 'fetch_config')).toHaveLength(2);
    expect(screen.queryByTestId('render-failure')).toBeNull();
    expect(useLauncherStore.getState().showSettings).toBe(false);
    expect(screen.getByTestId('content-view')).toHaveAttribute('data-shown-pack', 'a');
  });
});
