// The customizer's decisions, kept apart from the screen so each can be checked on its own.
import { t } from '../../texts';

export type TextureKind = 'skin' | 'cape';
export type SkinModel = 'classic' | 'slim';
export type ViewerModel = 'default' | 'slim';

// A file passes when either its name or its reported type says PNG; the content is judged by decoding it.
export function isPngFile(file: { name: string; type: string }): boolean {
  return file.name.toLowerCase().endsWith('.png') || file.type === 'image/png';
}

// The refusal text for an image of the wrong size, or null when the size is accepted.
export function sizeProblem(kind: TextureKind, size: { width: number; height: number }): string | null {
  if (kind === 'skin') return size.width === 64 && (size.height === 64 || size.height === 32) ? null : t.skin.badSkinSize;
  return size.width === 64 && size.height === 32 ? null : t.skin.badCapeSize;
}

export function viewerModel(model: SkinModel): ViewerModel {
  return model === 'slim' ? 'slim' : 'default';
}

// The server's skinModel switches the model only when it names one; anything else keeps the current one.
export function modelFromServer(skinModel: string | null | undefined, current: SkinModel): SkinModel {
  if (skinModel === 'slim') return 'slim';
  if (skinModel === 'default') return 'classic';
  return current;
}

// The upload_skin argument object: classic sends no model key at all.
export function skinUploadRequest(
  account: { accessToken: string; id: string },
  model: SkinModel,
  fileBytes: number[],
): { accessToken: string; uuid: string; model?: 'slim'; fileBytes: number[] } {
  const request = { accessToken: account.accessToken, uuid: account.id, fileBytes };
  return model === 'slim' ? { ...request, model: 'slim' } : request;
}

export const uploadedText: Record<TextureKind, string> = { skin: t.skin.skinUploaded, cape: t.skin.capeUploaded };
