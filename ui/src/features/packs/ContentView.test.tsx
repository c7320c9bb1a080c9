import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import type { PackRecord } from '../../api/types';
import { useLauncherStore } from '../../store/useLauncherStore';
import { installFake, pack } from '../../test/fake';
import ContentView from './ContentView';

const P = pack('valley', '1.2.0') as PackRecord;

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
