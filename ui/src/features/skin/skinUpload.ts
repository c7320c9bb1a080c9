// The skin dialog's flow: what the preview shows, the chosen model, and the uploads that replace the account's
// textures. One store per opening of the dialog, so everything starts afresh and is dropped on closing; steps
// that run after an await read the model as it is then, not as it was when they started.
import { useState } from 'react';
import { createStore, useStore, type StoreApi } from 'zustand';
import { launcherApi } from '../../api/launcherApi';
import { errorText } from '../../lib/errorText';
import { useLauncherStore, type Account } from '../../store/useLauncherStore';
import { t } from '../../texts';
import { readFileAsDataUrl, readFileBytes, readImageSize } from './imageFiles';
import { isPngFile, modelFromServer, sizeProblem, skinUploadRequest, uploadedText, type SkinModel, type TextureKind } from './skinRules';

export interface UploadStatus {
  ok: boolean;
  message: string;
}

export interface SkinUploadState {
  // Addresses of the textures the preview shows; null for none (the skin then falls back to the built-in one).
  shownSkin: string | null;
  shownCape: string | null;
  model: SkinModel;
  // The kind being uploaded; both uploads wait while one runs.
  uploading: TextureKind | null;
  status: Record<TextureKind, UploadStatus | null>;
  setModel: (model: SkinModel) => void;
  // Never fails: a failed read reaches only the console and leaves the preview as it was.
  readTextures: (owner: Account | null) => Promise<void>;
  // Never fails: a refused file or upload ends in the kind's status.
  upload: (kind: TextureKind, file: File | null) => Promise<void>;
}

export type SkinUploadStore = StoreApi<SkinUploadState>;

export function createSkinUpload(): SkinUploadStore {
  return createStore<SkinUploadState>()((set, get) => {
    const setStatus = (kind: TextureKind, value: UploadStatus | null) => set((s) => ({ status: { ...s.status, [kind]: value } }));
    const show = (kind: TextureKind, address: string) => set(kind === 'skin' ? { shownSkin: address } : { shownCape: address });

    const readTextures = async (owner: Account | null) => {
      if (!owner) return;
      try {
        const textures = await launcherApi.fetchPlayerTextures(owner.id);
        set({
          shownSkin: textures.skinUrl ?? null,
          shownCape: textures.capeUrl ?? null,
          model: modelFromServer(textures.skinModel, get().model),
        });
      } catch (failure) {
        console.error('fetch textures error:', failure);
      }
    };

    const upload = async (kind: TextureKind, file: File | null) => {
      const owner = useLauncherStore.getState().account;
      if (!file || !owner) return;
      if (!isPngFile(file)) {
        setStatus(kind, { ok: false, message: t.skin.needPng });
        return;
      }
      set({ uploading: kind });
      setStatus(kind, null);
      try {
        const address = await readFileAsDataUrl(file);
        const problem = sizeProblem(kind, await readImageSize(address));
        if (problem) {
          setStatus(kind, { ok: false, message: problem });
          return;
        }
        // The preview shows the file before anything is sent, and keeps it if the upload fails.
        show(kind, address);
        const fileBytes = await readFileBytes(file);
        if (kind === 'skin') await launcherApi.uploadSkin(skinUploadRequest(owner, get().model, fileBytes));
        else await launcherApi.uploadCape({ accessToken: owner.accessToken, uuid: owner.id, fileBytes });
        await readTextures(useLauncherStore.getState().account);
        setStatus(kind, { ok: true, message: uploadedText[kind] });
      } catch (failure) {
        console.error(`${kind} upload error:`, failure);
        setStatus(kind, { ok: false, message: errorText(failure) });
      } finally {
        set({ uploading: null });
      }
    };

    return {
      shownSkin: null,
      shownCape: null,
      model: 'classic',
      uploading: null,
      status: { skin: null, cape: null },
      setModel: (model) => set({ model }),
      readTextures,
      upload,
    };
  });
}

// The flow of one opening of the dialog: made on mounting, dropped on unmounting.
export function useSkinUpload(): SkinUploadState {
  const [store] = useState(createSkinUpload);
  return useStore(store);
}
