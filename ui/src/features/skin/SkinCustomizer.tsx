import { useEffect, useRef, useState } from 'react';
import { useLauncherStore } from '../../store/useLauncherStore';
import { t } from '../../texts';
import Button from '../../components/Button';
import CloseButton from '../../components/CloseButton';
import Modal from '../../components/dialog/Modal';
import { defaultSkin } from './defaultSkin';
import ModelMenu from './ModelMenu';
import { createPlayerViewer, type PlayerViewer } from './skinViewer';
import { viewerModel, type SkinModel, type TextureKind } from './skinRules';
import { useSkinUpload } from './skinUpload';

// The account's skin and cape on a turning model, and the uploads that replace them.
export default function SkinCustomizer() {
  const account = useLauncherStore((s) => s.account);
  const setShowCustomizeSkin = useLauncherStore((s) => s.setShowCustomizeSkin);
  const { shownSkin, shownCape, model, uploading, status, setModel, readTextures, upload } = useSkinUpload();
  const [menuOpen, setMenuOpen] = useState(false);
  const [viewer, setViewer] = useState<PlayerViewer | null>(null);
  const boxRef = useRef<HTMLDivElement>(null);
  const skinPicker = useRef<HTMLInputElement>(null);
  const capePicker = useRef<HTMLInputElement>(null);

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

  const pick = (kind: TextureKind, input: HTMLInputElement) => {
    const file = input.files?.[0] ?? null;
    // Emptied at once, so choosing the same file again is a new attempt.
    input.value = '';
    void upload(kind, file);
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
            <Button
              variant="primary"
              size="sm"
              disabled={busy}
              onClick={() => setMenuOpen(!menuOpen)}
              className="rounded-lg px-3 py-2"
              data-testid="change-skin"
            >
              {uploading === 'skin' ? t.skin.uploading : t.skin.changeSkin}
            </Button>
            <Button
              variant="primary"
              size="sm"
              disabled={busy}
              onClick={() => capePicker.current?.click()}
              className="rounded-lg px-3 py-2"
              data-testid="change-cape"
            >
              {uploading === 'cape' ? t.skin.uploading : t.skin.changeCape}
            </Button>
          </div>
          <div className="mt-2 text-center text-[10px] leading-tight text-quarn-text-muted">{t.skin.hint}</div>
        </div>
        <input
          ref={skinPicker}
          type="file"
          accept="image/png"
          className="hidden"
          onChange={(e) => pick('skin', e.target)}
          data-testid="skin-picker"
        />
        <input
          ref={capePicker}
          type="file"
          accept="image/png"
          className="hidden"
          onChange={(e) => pick('cape', e.target)}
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
