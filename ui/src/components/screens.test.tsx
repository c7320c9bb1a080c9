import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import type { PackRecord } from '../api/types';
import { useLauncherStore, type PackState } from '../store/useLauncherStore';
import { installFake, pack } from '../test/fake';
import ContentView from './content/ContentView';
import MainButton from '../features/packs/MainButton';
import { statusText } from '../features/packs/statusText';
import { moveMaxMemory, moveMinMemory } from '../features/settings/memory';
import { installerFileName } from '../features/launcherUpdate/installerName';

const P = pack('valley', '1.2.0') as PackRecord;

describe('main button and status line', () => {
  it.each<{ state: PackState; signedIn?: boolean; label: string; line: string; disabled?: boolean }>([
    { state: {}, label: 'СКАЧАТЬ', line: 'Сборка не установлена' },
    { state: { status: 'downloading', progress: { bytes: 0, total: 0, percent: 0 } }, label: '0%', line: 'Загрузка...', disabled: true },
    { state: { status: 'downloading', progress: { percent: 37 } }, label: '37%', line: 'Загрузка...', disabled: true },
    { state: { status: 'installed', updateAvailable: true }, label: 'ОБНОВИТЬ', line: 'Доступно обновление до v1.2.0' },
    { state: { status: 'installed', updateAvailable: false }, signedIn: true, label: 'ИГРАТЬ', line: 'Запуск с Forge 1.20.1' },
    { state: { status: 'installed' }, signedIn: false, label: 'ВОЙТИ', line: 'Запуск с Forge 1.20.1' },
    { state: { status: 'running', launchProgress: { message: 'Подготовка...', indeterminate: true } }, label: 'ПОДГОТОВКА...', line: 'Подготовка...' },
    { state: { status: 'running', launchProgress: { message: 'Ассеты: 5/10', percent: 80 } }, label: '80%', line: 'Ассеты: 5/10' },
    { state: { status: 'running', launchProgress: { message: 'Загрузка ассетов...', percent: 75, indeterminate: true } }, label: 'ПОДГОТОВКА...', line: 'Загрузка ассетов...' },
    { state: { status: 'running' }, label: 'ИГРА ИДЕТ...', line: 'Minecraft запущен' },
    { state: { status: 'error', error: 'Instance not installed' }, label: 'ОШИБКА', line: 'Ошибка: Instance not installed' },
    { state: { status: 'error' }, label: 'ОШИБКА', line: 'Ошибка: при установке' },
  ])('$label / $line', ({ state, signedIn = true, label, line, disabled = false }) => {
    render(<MainButton state={state} signedIn={signedIn} onClick={() => {}} />);
    expect(screen.getByTestId('main-button')).toHaveTextContent(label);
    expect(screen.getByTestId('main-button').hasAttribute('disabled')).toBe(disabled);
    expect(statusText(P, state)).toBe(line);
  });
});

describe('content view', () => {
  function showPacks(config: Record<string, unknown>, packs = [P, pack('tech', '2.0') as PackRecord]) {
    const fake = installFake();
    fake.handle('open_external', () => null);
    act(() => useLauncherStore.setState({ config: { server_packs: packs, ...config }, packs, selectedPackId: packs[0].id }));
    return fake;
  }
  const titles = () => screen.getAllByTestId('link-item').map((item) => item.querySelector('.truncate')!.textContent);

  it.each([
    { why: 'an empty news list and no wiki fall back to both built-in lists', config: { news: [] }, news: ['Добро пожаловать на QuarnCraft!'], wiki: ['Начало игры', 'Правила', 'Путеводитель'] },
    {
      why: 'configured news replace the built-in ones entirely',
      config: { news: [{ title: 'A', url: 'https://a' }, { title: 'B', url: 'https://b' }] },
      news: ['A', 'B'],
      wiki: ['Начало игры', 'Правила', 'Путеводитель'],
    },
  ])('$why', ({ config, news, wiki }) => {
    showPacks(config);
    render(<ContentView />);
    expect(titles()).toEqual(news);
    fireEvent.click(screen.getByRole('button', { name: 'Вики' }));
    expect(titles()).toEqual(wiki);
  });

  it('opens links only through open_external, and starts again on the news tab for another pack', () => {
    const fake = showPacks({ news: [{ title: 'A', url: 'mailto:x@y' }] });
    render(<ContentView />);
    fireEvent.click(screen.getAllByTestId('link-item')[0]);
    fireEvent.click(screen.getByTitle('Telegram'));
    // The backend decides what opens; the page hands every address over unchanged.
    expect(fake.calls).toEqual([
      { cmd: 'open_external', args: { url: 'mailto:x@y' } },
      { cmd: 'open_external', args: { url: 'https://t.me/quarncraft' } },
    ]);
    fireEvent.click(screen.getByRole('button', { name: 'Вики' }));
    fireEvent.click(screen.getByTestId('pack-menu-button'));
    expect(screen.getByTestId('pack-menu')).toBeInTheDocument();
    act(() => useLauncherStore.getState().selectPack('tech'));
    expect(titles()).toEqual(['A']);
    expect(screen.queryByTestId('pack-menu')).toBeNull();
    expect(screen.getByTestId('pack-version')).toHaveTextContent('v2.0');
  });

  it('shows the built-in news date in capitals and no empty description line', () => {
    showPacks({});
    render(<ContentView />);
    const item = screen.getAllByTestId('link-item')[0];
    expect(item).toHaveTextContent('Сейчас');
    expect(item.querySelector('.uppercase')).toHaveTextContent('Сейчас');
    fireEvent.click(screen.getByRole('button', { name: 'Вики' }));
    expect(screen.getAllByTestId('link-item')[0].querySelectorAll('.truncate')).toHaveLength(2);
  });
});

describe('settings sliders', () => {
  it.each([
    { why: 'minimum past the maximum takes it along', move: moveMinMemory, from: { minMemory: 1024, maxMemory: 2048 }, value: 3072, to: { minMemory: 3072, maxMemory: 3072 } },
    { why: 'maximum below the minimum takes it along', move: moveMaxMemory, from: { minMemory: 2048, maxMemory: 4096 }, value: 1024, to: { minMemory: 1024, maxMemory: 1024 } },
    { why: 'a move within range leaves the other', move: moveMinMemory, from: { minMemory: 1024, maxMemory: 4096 }, value: 2048, to: { minMemory: 2048, maxMemory: 4096 } },
  ])('$why', ({ move, from, value, to }) => {
    expect(move(from, value)).toEqual(to);
  });
});

describe('installer file name', () => {
  it.each([
    ['https://cdn.test/releases/QuarnLauncher-0.3.0.msi?token=abc', 'QuarnLauncher-0.3.0.msi'],
    ['https://cdn.test/releases/setup.exe#v3', 'setup.exe#v3'],
    ['https://cdn.test/releases/Quarn%20Setup.exe', 'Quarn%20Setup.exe'],
    ['https://cdn.test/releases/', 'QuarnLauncherSetup.exe'],
    ['https://cdn.test/releases/..', 'QuarnLauncherSetup.exe'],
    ['https://cdn.test/a\\b.exe', 'QuarnLauncherSetup.exe'],
    ['setup.exe', 'setup.exe'],
  ])('%s -> %s', (url, name) => {
    expect(installerFileName(url)).toBe(name);
  });
});
