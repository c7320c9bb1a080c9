import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, onTestFinished } from 'vitest';
import { subscribeBackendEvents } from '../../app/backendEvents';
import { installFake, settle } from '../../test/fake';
import { useLauncherStore } from '../../store/useLauncherStore';
import LauncherUpdateDialog from './LauncherUpdateDialog';

const DIR = 'C:\\Users\\p\\AppData\\Roaming\\.quarn_launcher';
const offer = { available: true as const, version: '0.3.0', downloadUrl: 'https://dl.test/QuarnSetup.msi?t=1', currentVersion: '0.2.0' };

function start() {
  const fake = installFake();
  fake.handle('get_launcher_dir', () => DIR);
  fake.handle('download_file', () => fake.hold('download'));
  fake.handle('install_launcher_update', () => fake.hold('install'));
  useLauncherStore.setState({ launcherUpdate: offer });
  // Download events reach the dialog only through the root's listeners.
  onTestFinished(subscribeBackendEvents());
  render(<LauncherUpdateDialog />);
  const button = () => screen.getByTestId('update-button');
  return { fake, button, user: userEvent.setup() };
}

const step = async (work: () => void) =>
  act(async () => {
    work();
    await settle();
  });

describe('the update dialog', () => {
  it.each([
    { why: 'no offer', launcherUpdate: null },
    { why: 'an offer not available', launcherUpdate: { ...offer, available: false } as never },
  ])('draws nothing with $why', ({ launcherUpdate }) => {
    installFake();
    // An offer that is not available cannot be typed; the dialog must still draw nothing for it.
    useLauncherStore.setState({ launcherUpdate } as never);
    render(<LauncherUpdateDialog />);
    expect(screen.queryByTestId('update-dialog')).toBeNull();
  });

  it('downloads into temp following the progress, installs, and stays busy after an accepted install', async () => {
    const { fake, button, user } = start();
    expect(screen.getByTestId('update-versions').textContent).toBe('Вышла новая версия v0.3.0 (текущая: v0.2.0)');
    await user.click(button());
    expect(button()).toHaveTextContent('ПОДГОТОВКА...');
    await user.click(button());
    const path = `${DIR}\\temp\\QuarnSetup.msi`;
    expect(fake.calls).toEqual([
      { cmd: 'get_launcher_dir', args: {} },
      { cmd: 'download_file', args: { url: offer.downloadUrl, destPath: path } },
    ]);
    await step(() => fake.emit('download-progress', { bytes: 40, total: 100, percent: 40, speed: null, eta: null }));
    expect(button()).toHaveTextContent('СКАЧИВАНИЕ 40%');
    // Events that belong to a pack download are left to it.
    useLauncherStore.setState({ downloadingPackId: 'valley' });
    await step(() => fake.emit('download-progress', { bytes: 90, total: 100, percent: 90 }));
    expect(button()).toHaveTextContent('СКАЧИВАНИЕ 40%');
    useLauncherStore.setState({ downloadingPackId: null });
    await step(() => fake.release('download', path));
    expect(fake.calls.at(-1)).toEqual({ cmd: 'install_launcher_update', args: { installerPath: path } });
    expect(button()).toHaveTextContent('СКАЧИВАНИЕ 100%');
    // The download is over: a late event no longer moves the face.
    await step(() => fake.emit('download-progress', { bytes: 30, total: 100, percent: 30 }));
    expect(button()).toHaveTextContent('СКАЧИВАНИЕ 100%');
    await step(() => fake.release('install'));
    expect(button()).toHaveTextContent('СКАЧИВАНИЕ 100%');
    expect(button()).toBeDisabled();
    expect(screen.getByTestId('update-later')).toBeDisabled();
    expect(screen.queryByTestId('update-error')).toBeNull();
  });

  it('a refused installer shows the backend text; the next attempt starts over and downloads again', async () => {
    const { fake, button, user } = start();
    const refusal = 'Инсталлятор не прошёл проверку подписи: C:\\temp\\QuarnSetup.msi';
    await user.click(button());
    await step(() => fake.emit('download-progress', { bytes: 70, total: 100, percent: 70 }));
    await step(() => fake.release('download'));
    await step(() => fake.refuse('install', refusal));
    expect(screen.getByTestId('update-error').textContent).toBe(refusal);
    expect(button()).toHaveTextContent('ОБНОВИТЬ ЛАУНЧЕР');
    expect(button()).toBeEnabled();
    await user.click(button());
    expect(screen.queryByTestId('update-error')).toBeNull();
    expect(button()).toHaveTextContent('ПОДГОТОВКА...');
    await step(() => fake.refuse('download', 'HTTP 404 Not Found'));
    expect(screen.getByTestId('update-error').textContent).toBe('HTTP 404 Not Found');
    expect(fake.commands().filter((c) => c === 'download_file')).toHaveLength(2);
  });

  it.each([
    { why: 'at once', refused: false, commands: [] },
    { why: 'after a refused installer', refused: true, commands: ['get_launcher_dir', 'download_file', 'install_launcher_update'] },
  ])('"Позже" removes the offer $why', async ({ refused, commands }) => {
    const { fake, button, user } = start();
    if (refused) {
      await user.click(button());
      await step(() => fake.release('download'));
      await step(() => fake.refuse('install', 'Установка завершилась с ошибкой: Some(1603)'));
      expect(screen.getByTestId('update-error').textContent).toBe('Установка завершилась с ошибкой: Some(1603)');
    }
    await user.click(screen.getByTestId('update-later'));
    expect(useLauncherStore.getState().launcherUpdate).toBeNull();
    expect(screen.queryByTestId('update-dialog')).toBeNull();
    expect(fake.commands()).toEqual(commands);
  });
});
