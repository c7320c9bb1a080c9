import { useCallback, useEffect, useRef, useState, type ChangeEvent } from 'react';
import { launcherApi } from '../../api/launcherApi';
import { errorText } from '../../lib/errorText';
import { useLauncherStore, type Account } from '../../store/useLauncherStore';
import { t } from '../../texts';
import CloseButton from '../../components/CloseButton';
import Modal from '../../components/dialog/Modal';
import { defaultSkin } from './defaultSkin';
import { readFileAsDataUrl, readFileBytes, readImageSize } from './imageFiles';
import ModelMenu from './ModelMenu';
import { createPlayerViewer, type PlayerViewer } from './skinViewer';
import {
  isPngFile,
  modelFromServer,
  sizeProblem,
  skinUploadRequest,
  uploadedText,
  viewerModel,
  type SkinModel,
  type TextureKind,
} from './skinRules';

interface Status {
  ok: boolean;
  message: string;
}

const buttonClass =
  'rounded-lg bg-quarn-accent px-3 py-2 text-xs font-bold text-quarn-dark transition-colors duration-150 hover:bg-quarn-accent-hover disabled:cursor-not-allowed disabled:opacity-50';

// The account's skin and cape on a turning model, and the uploads that replace them. Everything here starts
// afresh with each opening and is dropped on closing.
export default function SkinCustomizer() {
  const account = useLauncherStore((s) => s.account);
  const setShowCustomizeSkin = useLauncherStore((s) => s.setShowCustomizeSkin);
  const [shownSkin, setShownSkin] = useState<string | null>(null);
  const [shownCape, setShownCape] = useState<string | null>(null);
  const [model, setModelState] = useState<SkinModel>('classic');
  const [menuOpen, setMenuOpen] = useState(false);
  const [uploading, setUploading] = useState<TextureKind | null>(null);
  const [status, setStatus] = useState<Record<TextureKind, Status | null>>({ skin: null, cape: null });
  const [viewer, setViewer] = useState<PlayerViewer | null>(null);
  // The model as last set, for steps that run after an await.
  const modelRef = useRef<SkinModel>('classic');
  const boxRef = useRef<HTMLDivElement>(null);
  const skinPicker = useRef<HTMLInputElement>(null);
  const capePicker = useRef<HTMLInputElement>(null);

  const setModel = (next: SkinModel) => {
    modelRef.current = next;
    setModelState(next);
  };
  const setKindStatus = (kind: TextureKind, value: Status | null) => setStatus((s) => ({ ...s, [kind]: value }));

  // Never fails: a failed read reaches only the console and leaves the preview as it was.
  const readTextures = useCallback(async (owner: Account | null) => {
    if (!owner) return;
    try {
      const textures = await launcherApi.fetchPlayerTextures(owner.id);
      setShownSkin(textures.skinUrl ?? null);
      setShownCape(textures.capeUrl ?? null);
      setModel(modelFromServer(textures.skinModel, modelRef.current));
    } catch (failure) {
      console.error('fetch textures error:', failure);
    }
  }, []);

  useEffect(() => {
    void readTextures(account);
  }, [account, readTextures]);

  useEffect(() => {
    const instance = createPlayerViewer(boxRef.current!);
    setViewer(instance);
    return () => {
      instance.dispose();
      setViewer(null);
    };
  }, []);

  useEffect(() => {
    viewer?.loadSkin(shownSkin ?? defaultSkin, viewerModel(model)).catch((e) => console.error('skin preview error:', e));
  }, [viewer, shownSkin, model]);

  useEffect(() => {
    if (!viewer) return;
    if (shownCape) viewer.loadCape(shownCape).catch((e) => console.error('cape preview error:', e));
    else viewer.removeCape();
  }, [viewer, shownCape]);

  const upload = async (kind: TextureKind, event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0] ?? null;
    // Emptied at once, so choosing the same file again is a new attempt.
    event.target.value = '';
    const owner = useLauncherStore.getState().account;
    if (!file || !owner) return;
    if (!isPngFile(file)) {
      setKindStatus(kind, { ok: false, message: t.skin.needPng });
      return;
    }
    setUploading(kind);
    setKindStatus(kind, null);
    try {
      const address = await readFileAsDataUrl(file);
      const problem = sizeProblem(kind, await readImageSize(address));
      if (problem) {
        setKindStatus(kind, { ok: false, message: problem });
        return;
      }
      // The preview shows the file before anything is sent, and keeps it if the upload fails.
      if (kind === 'skin') setShownSkin(address);
      else setShownCape(address);
      const fileBytes = await readFileBytes(file);
      if (kind === 'skin') await launcherApi.uploadSkin(skinUploadRequest(owner, modelRef.current, fileBytes));
      else await launcherApi.uploadCape({ accessToken: owner.accessToken, uuid: owner.id, fileBytes });
      await readTextures(useLauncherStore.getState().account);
      setKindStatus(kind, { ok: true, message: uploadedText[kind] });
    } catch (failure) {
      console.error(`${kind} upload error:`, failure);
      setKindStatus(kind, { ok: false, message: errorText(failure) });
    } finally {
      setUploading(null);
    }
  };

  const chooseModel = (next: SkinModel) => {
    setModel(next);
    setMenuOpen(false);
    skinPicker.current?.click();
  };

  const busy = uploading !== null;
  const statusLines = (['skin', 'cape'] as const).filter((kind) => status[kind] !== null);

  return (
    <Modal level={60} shade="bg-quarn-shade-60" card="flex w-[328px] flex-col gap-5 rounded-2xl p-6" testId="skin-dialog">
      <div className="flex items-center justify-between">
        <div className="text-lg font-bold text-quarn-text">{t.skin.title}</div>
        <CloseButton onClick={() => setShowCustomizeSkin(false)} testId="skin-close" />
      </div>
      <div className="flex flex-col items-center gap-4">
        <div
          ref={boxRef}
          className="overflow-hidden rounded-xl border border-quarn-border bg-quarn-surface-light"
          data-testid="skin-viewer"
          data-model={viewerModel(model)}
        />
        <div className="relative w-[280px]">
          {menuOpen && <ModelMenu model={model} onChoose={chooseModel} onDismiss={() => setMenuOpen(false)} />}
          <div className="grid grid-cols-2 gap-2">
            <button
              type="button"
              disabled={busy}
              onClick={() => setMenuOpen(!menuOpen)}
              className={buttonClass}
              data-testid="change-skin"
            >
              {uploading === 'skin' ? t.skin.uploading : t.skin.changeSkin}
            </button>
            <button
              type="button"
              disabled={busy}
              onClick={() => capePicker.current?.click()}
              className={buttonClass}
              data-testid="change-cape"
            >
              {uploading === 'cape' ? t.skin.uploading : t.skin.changeCape}
            </button>
          </div>
          <div className="mt-2 text-center text-[10px] leading-tight text-quarn-text-muted">{t.skin.hint}</div>
        </div>
        <input
          ref={skinPicker}
          type="file"
          accept="image/png"
          className="hidden"
          onChange={(e) => void upload('skin', e)}
          data-testid="skin-picker"
        />
        <input
          ref={capePicker}
          type="file"
          accept="image/png"
          className="hidden"
          onChange={(e) => void upload('cape', e)}
          data-testid="cape-picker"
        />
        {statusLines.length > 0 && (
          <div className="flex flex-col items-center gap-1">
            {statusLines.map((kind) => (
              <div
                key={kind}
                className={`whitespace-pre-line text-center text-xs ${status[kind]!.ok ? 'text-quarn-green' : 'text-quarn-error'}`}
                data-testid={`${kind}-status`}
                data-ok={String(status[kind]!.ok)}
              >
                {status[kind]!.message}
              </div>
            ))}
          </div>
        )}
      </div>
    </Modal>
  );
}
