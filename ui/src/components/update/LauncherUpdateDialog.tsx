import { useRef, useState } from 'react';
import { launcherApi } from '../../api/launcherApi';
import { errorText } from '../../lib/errorText';
import { useLauncherStore } from '../../store/useLauncherStore';
import { t } from '../../texts';
import { RefreshIcon, WarningIcon } from '../icons';
import Modal from '../dialog/Modal';
import ProgressRing from '../progress/ProgressRing';
import { downloadWithProgress } from './downloadWithProgress';
import { installerPath } from './installerName';

export default function LauncherUpdateDialog() {
  const offer = useLauncherStore((s) => s.launcherUpdate);
  const setLauncherUpdate = useLauncherStore((s) => s.setLauncherUpdate);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [percent, setPercent] = useState(0);
  // Guards a second click that lands before the busy state has been drawn.
  const running = useRef(false);

  if (!offer || !offer.available) return null;

  const update = async () => {
    if (!offer.downloadUrl || running.current) return;
    running.current = true;
    setBusy(true);
    setError(null);
    setPercent(0);
    try {
      const path = installerPath(await launcherApi.getLauncherDir(), offer.downloadUrl);
      await downloadWithProgress({ url: offer.downloadUrl, destPath: path }, setPercent);
      setPercent(100);
      await launcherApi.installLauncherUpdate(path);
      // Stays busy until the backend ends the application.
    } catch (failure) {
      setError(errorText(failure));
      setBusy(false);
      running.current = false;
    }
  };

  const later = () => {
    setBusy(false);
    setError(null);
    setLauncherUpdate(null);
  };

  return (
    <Modal
      level={70}
      shade="bg-[#000000B3]"
      card="flex w-full max-w-lg flex-col gap-6 rounded-2xl p-8 text-center"
      surface="border-[#84CC164D]"
      testId="update-dialog"
    >
      <div className="mx-auto flex h-16 w-16 items-center justify-center rounded-2xl border border-[#84CC1666] bg-[#84CC1626] text-quarn-accent">
        <WarningIcon size={32} strokeWidth={1.5} />
      </div>
      <div>
        <div className="text-2xl font-bold text-quarn-text">{t.update.title}</div>
        <div className="mt-2 text-sm text-quarn-text-muted" data-testid="update-versions">
          {t.update.newVersion}
          <span className="font-semibold text-quarn-accent">v{offer.version}</span>
          {offer.currentVersion && `${t.update.current}${offer.currentVersion})`}
        </div>
        <div className="mt-1 text-xs text-quarn-text-muted">{t.update.required}</div>
      </div>
      {error !== null && (
        <div
          className="rounded-xl border border-[#EF444466] bg-[#EF44441A] px-4 py-3 text-sm text-[#F87171]"
          data-testid="update-error"
        >
          {error}
        </div>
      )}
      <div className="flex flex-col gap-2.5">
        <button
          type="button"
          onClick={() => void update()}
          disabled={busy}
          className="flex items-center justify-center rounded-full bg-quarn-accent py-3 text-sm font-bold tracking-[0.05em] text-quarn-dark transition-all duration-150 hover:bg-quarn-accent-hover active:scale-95 disabled:cursor-not-allowed disabled:opacity-60"
          data-testid="update-button"
        >
          {busy ? (
            <span className="flex items-center gap-3">
              <span className="text-quarn-accent">
                <ProgressRing percent={percent} size={22} strokeWidth={3} />
              </span>
              <span className="text-sm font-bold tracking-[0.025em] text-quarn-text">
                {percent > 0 ? `${t.update.downloading}${percent}%` : t.update.preparing}
              </span>
            </span>
          ) : (
            <span className="flex items-center gap-2.5">
              <RefreshIcon size={20} />
              {t.update.updateLauncher}
            </span>
          )}
        </button>
        <button
          type="button"
          onClick={later}
          disabled={busy}
          className="rounded-full py-3 text-sm font-semibold text-quarn-text-muted transition-colors duration-150 hover:bg-[#FFFFFF0D] hover:text-quarn-text disabled:cursor-not-allowed disabled:opacity-50"
          data-testid="update-later"
        >
          {t.update.later}
        </button>
      </div>
    </Modal>
  );
}
