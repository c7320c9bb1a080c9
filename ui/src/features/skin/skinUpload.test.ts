import { describe, expect, it, vi } from 'vitest';
import { installFake, settle } from '../../test/fake';
import { bytesOf, dataUrl, png } from '../../test/images';
import { useLauncherStore } from '../../store/useLauncherStore';
import { createSkinUpload } from './skinUpload';

vi.mock('./imageFiles', async (original) => ({
  ...(await original<typeof import('./imageFiles')>()),
  readImageSize: (await import('../../test/images')).readImageSizeFromText,
}));

const account = { name: 'steve', id: 'uuid-1', accessToken: 'at-1', clientToken: 'ct-1' };
const SKIN_URL = 'http://127.0.0.1:1/textures/aa';

describe('the skin upload flow', () => {
  it.each([
    { why: 'the server names no model', server: null, chosen: 'slim', model: 'slim' },
    { why: 'the server names the default model', server: 'default', chosen: 'slim', model: 'classic' },
    { why: 'the server names slim', server: 'slim', chosen: 'classic', model: 'slim' },
  ] as const)('a model chosen while the textures are read: $why', async ({ server, chosen, model }) => {
    const fake = installFake();
    fake.handle('fetch_player_textures', () => fake.hold('textures'));
    const flow = createSkinUpload();
    const read = flow.getState().readTextures(account);
    flow.getState().setModel(chosen);
    fake.release('textures', { skinUrl: SKIN_URL, capeUrl: null, skinModel: server });
    await read;
    expect(flow.getState()).toMatchObject({ model, shownSkin: SKIN_URL, shownCape: null });
  });

  it('an upload is busy with its own kind and clears only its own status; then it reads the textures again', async () => {
    const fake = installFake();
    useLauncherStore.setState({ account });
    fake.handle('fetch_player_textures', () => ({ skinUrl: null, capeUrl: null, skinModel: null }));
    fake.handle('upload_cape', () => null);
    fake.handle('upload_skin', () => fake.hold('upload'));
    const flow = createSkinUpload();
    await flow.getState().upload('cape', png('64x32', 'cape.png'));
    flow.getState().setModel('slim');
    const skin = flow.getState().upload('skin', png('64x64 mine'));
    await vi.waitFor(() => expect(fake.commands()).toContain('upload_skin'));
    expect(flow.getState()).toMatchObject({
      uploading: 'skin',
      shownSkin: dataUrl('64x64 mine'),
      status: { skin: null, cape: { ok: true, message: 'Плащ загружен' } },
    });
    fake.handle('fetch_player_textures', () => ({ skinUrl: SKIN_URL, capeUrl: null, skinModel: null }));
    fake.release('upload');
    await skin;
    expect(fake.calls.find((c) => c.cmd === 'upload_skin')!.args).toEqual({
      accessToken: 'at-1',
      uuid: 'uuid-1',
      model: 'slim',
      fileBytes: bytesOf('64x64 mine'),
    });
    expect(flow.getState()).toMatchObject({ uploading: null, shownSkin: SKIN_URL, model: 'slim' });
    expect(flow.getState().status.skin).toEqual({ ok: true, message: 'Скин загружен' });
  });

  it('without a signed-in account, or without a file, nothing is read or sent and no status shows', async () => {
    const fake = installFake();
    const flow = createSkinUpload();
    await flow.getState().upload('skin', png('64x64'));
    useLauncherStore.setState({ account });
    await flow.getState().upload('cape', null);
    await flow.getState().readTextures(null);
    await settle();
    expect(fake.calls).toEqual([]);
    expect(flow.getState()).toMatchObject({ uploading: null, status: { skin: null, cape: null } });
  });
});
