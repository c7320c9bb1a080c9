import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import type { PackRecord } from '../../api/types';
import { useLauncherStore } from '../../store/useLauncherStore';
import { installFake, pack, settle } from '../../test/fake';
import PackActionArea from './PackActionArea';

const P = pack('valley', '1.2.0') as PackRecord;

describe('pack action area', () => {
  it('ОШИБКА after a selective update with nothing checked opens the choice again instead of repeating it', async () => {
    const fake = installFake();
    fake.handle('list_instance_entries', () => [
      { name: 'saves', is_dir: true },
      { name: 'options.txt', is_dir: false },
    ]);
    fake.handle('get_launcher_dir', () => '/data');
    fake.handle('download_file', ({ destPath }) => destPath);
    for (const cmd of ['backup_selected', 'delete_instance', 'extract_zip', 'set_installed_version']) fake.handle(cmd, () => null);
    useLauncherStore.setState({ settingsLoaded: true, configLoading: false, packs: [P], selectedPackId: 'valley' });
    useLauncherStore.getState().setPackState('valley', { status: 'installed', updateAvailable: true });
    render(<PackActionArea pack={P} />);
    const button = screen.getByTestId('main-button');
    const dialog = () => screen.getByTestId('selective-dialog');
    const click = async (element: HTMLElement) => {
      fireEvent.click(element);
      await act(() => settle());
    };

    await click(button);
    await click(screen.getByRole('button', { name: /Выборочный бекап/ }));
    for (const box of within(dialog()).getAllByRole('checkbox')) await click(box);
    await click(within(dialog()).getByRole('button', { name: 'Обновить' }));
    expect(button).toHaveTextContent('ОШИБКА');
    expect(screen.getByTestId('error-text')).toHaveTextContent('Не выбрано ни одного файла для сохранения');

    await click(button);
    // The entries are listed afresh and all checked, as at any opening; nothing else ran.
    expect(within(dialog()).getAllByRole('checkbox').map((box) => (box as HTMLInputElement).checked)).toEqual([true, true]);
    expect(fake.commands()).toEqual(['list_instance_entries', 'list_instance_entries']);
    await click(within(dialog()).getByText('saves'));
    await click(within(dialog()).getByRole('button', { name: 'Обновить' }));
    expect(fake.calls.find((c) => c.cmd === 'backup_selected')?.args).toEqual({ instanceId: 'valley', items: ['options.txt'] });
    expect(button).toHaveTextContent('ВОЙТИ');
  });
});
