import { act, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { FakeBackend } from '../../../test-support/fakeBackend';
import { installFake, settle } from '../../test/fake';
import { bytesOf, dataUrl, png } from '../../test/images';
import { useLauncherStore } from '../../store/useLauncherStore';
import { defaultSkin } from './defaultSkin';
import SkinCustomizer from './SkinCustomizer';

// The page cannot draw WebGL or decode images here: the viewer records what it is asked to show, and a test
// file's text names the size it decodes to ("64x32"), or "broken" for one that does not decode.
const viewer = vi.hoisted(() => ({ events: [] as string[], disposed: 0 }));
vi.mock('./skinViewer', () => ({
  createPlayerViewer: () => ({
    loadSkin: async (address: string, model: string) => void viewer.events.push(`skin ${model} ${address}`),
    loadCape: async (address: string) => void viewer.events.push(`cape ${address}`),
    removeCape: () => void viewer.events.push('no cape'),
    dispose: () => void (viewer.disposed += 1),
  }),
}));
vi.mock('./imageFiles', async (original) => ({
  ...(await original<typeof import('./imageFiles')>()),
  readImageSize: (await import('../../test/images')).readImageSizeFromText,
}));

const account = { name: 'steve', id: 'uuid-1', accessToken: 'at-1', clientToken: 'ct-1' };
const SKIN_URL = 'http://127.0.0.1:1/textures/aa';
const CAPE_URL = 'http://127.0.0.1:1/textures/bb';
const lastSkin = () => viewer.events.filter((e) => e.startsWith('skin ')).at(-1);

beforeEach(() => {
  viewer.events = [];
  viewer.disposed = 0;
});

function start(textures: unknown = { skinUrl: null, capeUrl: null, skinModel: null }) {
  const fake = installFake();
  shownFake = fake;
  uploadsSeen = 0;
  fake.handle('fetch_player_textures', () => textures);
  fake.handle('upload_skin', () => null);
  fake.handle('upload_cape', () => null);
  useLauncherStore.setState({ account, showCustomizeSkin: true });
  const view = render(<SkinCustomizer />);
  const user = userEvent.setup({ applyAccept: false });
  return { fake, view, user };
}

// The file reader answers on tasks of its own, so on a busy machine a count of turns is not enough: wait until the
// chosen file has gone to the server, or the attempt has ended and freed the buttons. The uploads are counted from
// the end of the last wait, as a quick reader may have sent the file before this wait begins.
let shownFake: FakeBackend;
let uploadsSeen = 0;
async function uploadEnded() {
  const uploads = () => shownFake.calls.filter((c) => c.cmd.startsWith('upload_')).length;
  await act(() => settle(40));
  await waitFor(() => expect(uploads() > uploadsSeen || screen.getByTestId('change-cape').matches(':enabled')).toBe(true));
  await act(() => settle(40));
  uploadsSeen = uploads();
}

async function chooseSkin(user: ReturnType<typeof userEvent.setup>, model: 'classic' | 'slim', file: File | null) {
  await user.click(screen.getByTestId('change-skin'));
  await user.click(screen.getByTestId(`model-${model}`));
  if (file) await user.upload(screen.getByTestId('skin-picker') as HTMLInputElement, file);
  await uploadEnded();
}

describe('opening and the preview', () => {
  it('shows the built-in skin, then what the server answers; closing disposes the viewer', async () => {
    const { fake, view } = start({ skinUrl: SKIN_URL, capeUrl: CAPE_URL, skinModel: 'slim' });
    expect(viewer.events[0]).toBe(`skin default ${defaultSkin}`);
    await act(() => settle());
    expect(fake.calls).toEqual([{ cmd: 'fetch_player_textures', args: { uuid: 'uuid-1' } }]);
    expect(viewer.events).toContain(`skin slim ${SKIN_URL}`);
    expect(viewer.events).toContain(`cape ${CAPE_URL}`);
    view.unmount();
    expect(viewer.disposed).toBe(1);
  });

  it('a failed texture read reaches only the console; an empty id is still asked for', async () => {
    const fake = installFake();
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
    fake.handle('fetch_player_textures', () => {
      throw 'Ошибка сервера авторизации.';
    });
    useLauncherStore.setState({ account: { ...account, id: '' } });
    render(<SkinCustomizer />);
    await act(() => settle());
    expect(fake.calls).toEqual([{ cmd: 'fetch_player_textures', args: { uuid: '' } }]);
    expect(consoleError).toHaveBeenCalledWith('fetch textures error:', 'Ошибка сервера авторизации.');
    expect(lastSkin()).toBe(`skin default ${defaultSkin}`);
    expect(screen.queryByTestId('skin-status')).toBeNull();
  });
});

describe('uploads', () => {
  it.each([
    { model: 'classic' as const, sent: { accessToken: 'at-1', uuid: 'uuid-1', fileBytes: bytesOf('64x64 classic') } },
    { model: 'slim' as const, sent: { accessToken: 'at-1', uuid: 'uuid-1', model: 'slim', fileBytes: bytesOf('64x64 classic') } },
  ])('a $model skin is sent, the textures are read again and the success shows', async ({ model, sent }) => {
    const { fake, user } = start();
    await act(() => settle());
    fake.handle('upload_skin', () => fake.hold('upload'));
    await chooseSkin(user, model, png('64x64 classic'));
    // The chosen file is shown before anything is sent; both buttons wait for the upload.
    expect(lastSkin()).toBe(`skin ${model === 'slim' ? 'slim' : 'default'} ${dataUrl('64x64 classic')}`);
    expect(screen.getByTestId('change-skin')).toHaveTextContent('Загрузка...');
    expect(screen.getByTestId('change-skin')).toBeDisabled();
    expect(screen.getByTestId('change-cape')).toBeDisabled();
    fake.handle('fetch_player_textures', () => ({ skinUrl: SKIN_URL, capeUrl: null, skinModel: null }));
    await act(async () => {
      fake.release('upload');
      await settle(40);
    });
    const upload = fake.calls.find((c) => c.cmd === 'upload_skin')!;
    expect(upload.args).toEqual(sent);
    expect(fake.commands()).toEqual(['fetch_player_textures', 'upload_skin', 'fetch_player_textures']);
    expect(screen.getByTestId('skin-status')).toHaveTextContent('Скин загружен');
    expect(screen.getByTestId('skin-status').dataset.ok).toBe('true');
    // The server named no model: the one chosen stays.
    expect(lastSkin()).toBe(`skin ${model === 'slim' ? 'slim' : 'default'} ${SKIN_URL}`);
    expect(screen.getByTestId('change-skin')).toHaveTextContent('Сменить скин');
  });

  it('a cape is sent without a model; a cape gone from the server leaves the model', async () => {
    const { fake, user } = start({ skinUrl: null, capeUrl: CAPE_URL, skinModel: 'slim' });
    await act(() => settle());
    fake.handle('fetch_player_textures', () => ({ skinUrl: null, capeUrl: null, skinModel: 'default' }));
    await user.upload(screen.getByTestId('cape-picker') as HTMLInputElement, png('64x32 cape', 'cape.png'));
    await uploadEnded();
    expect(fake.calls.find((c) => c.cmd === 'upload_cape')!.args).toEqual({ accessToken: 'at-1', uuid: 'uuid-1', fileBytes: bytesOf('64x32 cape') });
    expect(viewer.events.slice(-3)).toEqual([`cape ${dataUrl('64x32 cape')}`, `skin default ${defaultSkin}`, 'no cape']);
    expect(screen.getByTestId('cape-status')).toHaveTextContent('Плащ загружен');
  });

  it.each([
    { why: 'not a PNG', kind: 'skin', file: png('64x64', 'skin.jpg', 'image/jpeg'), text: 'Нужно выбрать PNG-файл' },
    { why: 'a 128×128 skin', kind: 'skin', file: png('128x128'), text: 'Скин должен быть размером 64×64 или 64×32' },
    { why: 'a 32×32 skin', kind: 'skin', file: png('32x32'), text: 'Скин должен быть размером 64×64 или 64×32' },
    { why: 'a 64×64 cape', kind: 'cape', file: png('64x64', 'cape.png'), text: 'Плащ должен быть размером 64×32' },
    { why: 'content that does not decode', kind: 'cape', file: png('broken', 'cape.png'), text: 'Не удалось прочитать картинку' },
  ] as const)('$why is refused and nothing is sent', async ({ kind, file, text }) => {
    const { fake, user } = start();
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await act(() => settle());
    if (kind === 'skin') await chooseSkin(user, 'classic', file);
    else await user.upload(screen.getByTestId('cape-picker') as HTMLInputElement, file);
    await uploadEnded();
    expect(screen.getByTestId(`${kind}-status`)).toHaveTextContent(text);
    expect(screen.getByTestId(`${kind}-status`).dataset.ok).toBe('false');
    expect(fake.commands()).toEqual(['fetch_player_textures']);
    expect(screen.getByTestId('change-skin')).toBeEnabled();
    expect(lastSkin()).toBe(`skin default ${defaultSkin}`);
  });

  it('a refused upload shows the backend text, keeps the file in the preview and leaves the other status', async () => {
    const { fake, user } = start();
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
    await act(() => settle());
    await user.upload(screen.getByTestId('cape-picker') as HTMLInputElement, png('64x32', 'cape.png'));
    await uploadEnded();
    fake.handle('upload_skin', () => {
      throw 'Bad skin size 64x48.';
    });
    await chooseSkin(user, 'classic', png('64x32 old format'));
    expect(screen.getByTestId('skin-status')).toHaveTextContent('Bad skin size 64x48.');
    expect(screen.getByTestId('cape-status')).toHaveTextContent('Плащ загружен');
    expect(lastSkin()).toBe(`skin default ${dataUrl('64x32 old format')}`);
    expect(consoleError).toHaveBeenCalledWith('skin upload error:', 'Bad skin size 64x48.');
    // Only the successful cape upload read the textures again.
    expect(fake.commands().filter((c) => c === 'fetch_player_textures')).toHaveLength(2);
  });

  it('Slim with the picker cancelled keeps the slim preview; the same file chosen twice is sent twice as slim', async () => {
    const { fake, user } = start();
    await act(() => settle());
    await chooseSkin(user, 'slim', null);
    await act(async () => {
      const picker = screen.getByTestId('skin-picker') as HTMLInputElement;
      picker.dispatchEvent(new Event('change', { bubbles: true }));
      await settle();
    });
    expect(lastSkin()).toBe(`skin slim ${defaultSkin}`);
    expect(fake.commands()).toEqual(['fetch_player_textures']);
    const file = png('64x64');
    const picker = screen.getByTestId('skin-picker') as HTMLInputElement;
    await user.upload(picker, file);
    await uploadEnded();
    expect(picker.value).toBe('');
    await user.upload(picker, file);
    await uploadEnded();
    const uploads = fake.calls.filter((c) => c.cmd === 'upload_skin');
    expect(uploads.map((c) => c.args.model)).toEqual(['slim', 'slim']);
  });
});
