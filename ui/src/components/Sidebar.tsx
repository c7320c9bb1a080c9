import logo from '../assets/icon.png';
import { useLauncherStore } from '../store/useLauncherStore';
import { PRODUCT_LETTER, t } from '../texts';
import { TerminalIcon } from './icons';

export default function Sidebar() {
  const packs = useLauncherStore((s) => s.packs);
  const selectedPackId = useLauncherStore((s) => s.selectedPackId);
  const selectPack = useLauncherStore((s) => s.selectPack);
  const showConsole = useLauncherStore((s) => s.showConsoleOverlay);
  const setShowConsole = useLauncherStore((s) => s.setShowConsoleOverlay);
  const hasLogs = useLauncherStore((s) => s.minecraftLogs.length > 0);
  return (
    <div
      className="flex w-20 shrink-0 flex-col items-center gap-4 border-r border-quarn-border bg-quarn-surface py-4"
      data-testid="sidebar"
    >
      <div className="h-10 w-10 overflow-hidden rounded-xl border border-quarn-border">
        <img src={logo} alt={PRODUCT_LETTER} draggable={false} className="h-full w-full object-cover" />
      </div>
      <div className="h-px w-8 bg-quarn-border" />
      <div className="flex w-full flex-1 flex-col items-center gap-3 overflow-y-auto px-1 py-2" data-testid="pack-list">
        {packs.map((pack) => {
          const selected = pack.id === selectedPackId;
          return (
            <button
              type="button"
              key={pack.id}
              onClick={() => selectPack(pack.id)}
              aria-label={pack.name || pack.id}
              className={`h-12 w-12 shrink-0 overflow-hidden rounded-xl border transition-all duration-200 ${
                selected
                  ? 'scale-105 border-quarn-accent opacity-100'
                  : 'border-transparent opacity-40 hover:border-quarn-border hover:opacity-70'
              }`}
              data-pack-id={pack.id}
              data-selected={selected ? 'true' : 'false'}
            >
              {pack.assets.sidebar_icon && (
                <img
                  src={pack.assets.sidebar_icon}
                  alt={pack.name}
                  draggable={false}
                  className="h-full w-full object-cover"
                />
              )}
            </button>
          );
        })}
      </div>
      <button
        type="button"
        title={t.sidebar.console}
        onClick={() => setShowConsole(!showConsole)}
        className={`no-drag relative flex h-12 w-12 items-center justify-center rounded-xl border transition-colors duration-150 ${
          showConsole
            ? 'border-quarn-accent-30 bg-quarn-accent-15 text-quarn-accent'
            : 'border-quarn-border bg-quarn-surface-light text-quarn-text-muted hover:border-quarn-text-muted hover:text-quarn-text'
        }`}
        data-testid="console-button"
      >
        <TerminalIcon size={20} />
        {hasLogs && (
          <span className="absolute -right-0.5 -top-0.5 h-2 w-2 rounded-full bg-quarn-green" data-testid="console-dot" />
        )}
      </button>
    </div>
  );
}
