import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { useLauncherStore } from '../../store/useLauncherStore';
import { installFake, settle } from '../../test/fake';
import LauncherUpdateDialog from './LauncherUpdateDialog';

const DIR = 'C:\\data';
const offer = { available: true as const, version: '0.3.0', downloadUrl: 'https://cdn.test/QuarnLauncher-0.3.0.msi?x=1', currentVersion: '0.2.0' };

function withOffer() {
  const fake = installFake();
  fake.handle('get_launcher_dir', () => DIR);
  fake.handle('download_file', ({ destPath }) => destPath);
  useLauncherStore.setState({ launcherUpdate: offer });
  render(<LauncherUpdateDialog />);
  return fake;
}

describe('launcher update dialog', () => {
  it('draws nothing without an offer', () => {
    installFake();
    const { container } = render(<LauncherUpdateDialog />);
    expect(container).toBeEmptyDOMElement();
  });

  it('downloads the installer into temp under its own name, installs it, and stays busy', async () => {
    const fake = withOffer();
    fake.handle('install_launcher_update', () => fake.hold('install'));
    fireEvent.click(screen.getByTestId('update-button'));
    expect(screen.getByTestId('update-button')).toHaveTextContent('ПОДГОТОВКА...');
    // A second click while busy starts nothing.
    fireEvent.click(screen.getByTestId('update-button'));
    await act(() => settle());
    expect(fake.calls).toEqual([
      { cmd: 'get_launcher_dir', args: {} },
      { cmd: 'download_file', args: { url: offer.downloadUrl, destPath: 'C:\\data\\temp\\QuarnLauncher-0.3.0.msi' } },
      { cmd: 'install_launcher_update', args: { installerPath: 'C:\\data\\temp\\QuarnLauncher-0.3.0.msi' } },
    ]);
    expect(screen.getByTestId('update-button')).toHaveTextContent('СКАЧИВАНИЕ 100%');
    await act(async () => {
      fake.release('install');
      await settle();
    });
    expect(screen.getByTestId('update-button')).toBeDisabled();
    expect(screen.getByTestId('update-later')).toBeDisabled();
  });

  it('shows a refused installer with the backend text and lets the user try again or leave', async () => {
    const fake = withOffer();
    fake.handle('install_launcher_update', () => {
      throw 'Установка завершилась с ошибкой: Some(1603)';
    });
    fireEvent.click(screen.getByTestId('update-button'));
    await act(() => settle());
    expect(screen.getByTestId('update-error')).toHaveTextContent('Установка завершилась с ошибкой: Some(1603)');
    expect(screen.getByTestId('update-button')).toHaveTextContent('ОБНОВИТЬ ЛАУНЧЕР');
    fireEvent.click(screen.getByTestId('update-button'));
    await act(() => settle());
    expect(fake.commands().filter((c) => c === 'download_file')).toHaveLength(2);
    fireEvent.click(screen.getByTestId('update-later'));
    expect(useLauncherStore.getState().launcherUpdate).toBeNull();
    expect(screen.queryByTestId('update-dialog')).toBeNull();
  });
});
