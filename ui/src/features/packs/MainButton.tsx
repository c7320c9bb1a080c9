import type { PackState } from '../../store/useLauncherStore';
import { t } from '../../texts';
import { PlayIcon, PlusIcon, RefreshIcon, WarningIcon } from '../../components/icons';
import ProgressRing from '../../components/progress/ProgressRing';

const BASE =
  'relative flex min-w-[180px] items-center justify-center rounded-full border px-10 py-3.5 text-sm font-bold tracking-[0.05em] transition-all duration-200';
const FILLED =
  'shadow-glow-accent border-quarn-accent bg-quarn-accent text-quarn-dark hover:bg-quarn-accent-hover active:scale-95';
const RUNNING = 'border-quarn-green-30 bg-quarn-green-15 text-quarn-green';

interface MainButtonProps {
  state: PackState;
  signedIn: boolean;
  // Raised above the update menu's click-away layer (level 40) while that menu is open, so a second press on
  // ОБНОВИТЬ keeps it open; under the pack menu's layer a press only closes the pack menu.
  aboveMenuBackdrop?: boolean;
  onClick: () => void;
}

export default function MainButton({ state, signedIn, aboveMenuBackdrop = false, onClick }: MainButtonProps) {
  const status = state.status ?? 'not_installed';
  let look: string;
  let content;
  if (status === 'not_installed') {
    look = `${FILLED} gap-2`;
    content = (
      <>
        <PlusIcon size={20} />
        {t.pack.download}
      </>
    );
  } else if (status === 'downloading') {
    const percent = state.progress?.percent ?? 0;
    look = 'gap-3 cursor-wait border-quarn-border bg-quarn-surface-light text-quarn-text-muted';
    content = (
      <>
        <span className="text-quarn-accent">
          <ProgressRing percent={percent} size={22} strokeWidth={3} />
        </span>
        {`${percent}%`}
      </>
    );
  } else if (status === 'installed' && state.updateAvailable) {
    look = 'gap-2.5 border-quarn-accent-40 bg-quarn-accent-15 text-quarn-accent hover:bg-quarn-accent-25 active:scale-95';
    content = (
      <>
        <RefreshIcon size={20} />
        {t.pack.update}
      </>
    );
  } else if (status === 'installed') {
    look = `${FILLED} gap-2.5`;
    content = (
      <>
        <PlayIcon size={20} />
        {signedIn ? t.pack.play : t.pack.signIn}
      </>
    );
  } else if (status === 'running' && state.launchProgress) {
    const progress = state.launchProgress;
    const showPercent = progress.percent !== undefined && progress.indeterminate !== true;
    look = `${RUNNING} gap-2.5`;
    content = (
      <>
        <ProgressRing percent={progress.percent} size={22} strokeWidth={3} indeterminate={progress.indeterminate === true} />
        {showPercent ? `${progress.percent}%` : t.pack.preparing}
      </>
    );
  } else if (status === 'running') {
    look = `${RUNNING} gap-2.5`;
    content = (
      <>
        <span className="h-2 w-2 animate-pulse rounded-full bg-quarn-green" />
        {t.pack.gameRunning}
      </>
    );
  } else {
    look = 'gap-2 border-quarn-error-30 bg-quarn-error-15 text-quarn-error';
    content = (
      <>
        <WarningIcon size={20} />
        {t.pack.error}
      </>
    );
  }
  return (
    <button
      type="button"
      className={`${BASE} ${aboveMenuBackdrop ? 'z-[45]' : ''} ${look}`}
      disabled={status === 'downloading'}
      onClick={onClick}
      data-testid="main-button"
      data-status={status}
    >
      {content}
    </button>
  );
}
