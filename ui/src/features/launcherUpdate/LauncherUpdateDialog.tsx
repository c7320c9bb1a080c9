import { dismissLauncherUpdate, runLauncherUpdate } from './updateFlow';
import { useLauncherStore } from '../../store/useLauncherStore';
import { t } from '../../texts';
import Modal from '../../components/dialog/Modal';
import { RefreshIcon, WarningIcon } from '../../components/icons';
import ProgressRing from '../../components/progress/ProgressRing';
import Button from '../../components/Button';

export default function LauncherUpdateDialog() {
  const offer = useLauncherStore((s) => s.launcherUpdate);
  const busy = useLauncherStore((s) => s.updateBusy);
  const error = useLauncherStore((s) => s.updateError);
  const percent = useLauncherStore((s) => s.updatePercent);

  if (!offer || !offer.available) return null;

  return (
    <Modal
      level={70}
      shade="bg-quarn-shade-70"
      card="flex w-full max-w-lg flex-col gap-6 rounded-2xl p-8 text-center"
      surface="border-quarn-accent-30"
      testId="update-dialog"
    >
      <div className="mx-auto flex h-16 w-16 items-center justify-center rounded-2xl border border-quarn-accent-40 bg-quarn-accent-15 text-quarn-accent">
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
          className="rounded-xl border border-quarn-error-40 bg-quarn-error-10 px-4 py-3 text-sm text-quarn-error"
          data-testid="update-error"
        >
          {error}
        </div>
      )}
      <div className="flex flex-col gap-2.5">
        <Button
          variant="primary"
          pressable
          disabledOpacity={60}
          onClick={() => void runLauncherUpdate()}
          disabled={busy}
          className="flex items-center justify-center rounded-full py-3 tracking-[0.05em]"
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
        </Button>
        <Button
          variant="quiet"
          onClick={dismissLauncherUpdate}
          disabled={busy}
          className="rounded-full py-3 font-semibold"
          data-testid="update-later"
        >
          {t.update.later}
        </Button>
      </div>
    </Modal>
  );
}
