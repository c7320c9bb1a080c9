import { useEffect, useRef, useState } from 'react';
import { useLauncherStore } from '../../store/useLauncherStore';
import { t } from '../../texts';
import CloseButton from '../CloseButton';
import { useModalFocus } from '../dialog/modalFocus';

// The log as of the last animation frame: a flood of lines redraws at most once a frame, so the page stays responsive.
function useLogsPerFrame(): { logs: string[]; first: number } {
  const snapshot = () => {
    const s = useLauncherStore.getState();
    return { logs: s.minecraftLogs, first: s.minecraftLogCount - s.minecraftLogs.length };
  };
  const [view, setView] = useState(snapshot);
  useEffect(() => {
    let frame = 0;
    const unsubscribe = useLauncherStore.subscribe(() => {
      if (frame) return;
      frame = requestAnimationFrame(() => {
        frame = 0;
        const next = snapshot();
        setView((old) => (old.logs === next.logs ? old : next));
      });
    });
    return () => {
      unsubscribe();
      cancelAnimationFrame(frame);
    };
  }, []);
  return view;
}

export default function ConsoleOverlay() {
  const { logs, first } = useLogsPerFrame();
  const clear = useLauncherStore((s) => s.clearMinecraftLogs);
  const setShow = useLauncherStore((s) => s.setShowConsoleOverlay);
  const end = useRef<HTMLDivElement>(null);
  const overlay = useRef<HTMLDivElement>(null);
  useModalFocus(overlay, 50);

  // Follow the newest line, whatever the user scrolled to; the store holds at most 500 lines, so a redraw stays cheap.
  useEffect(() => {
    end.current?.scrollIntoView?.({ behavior: 'smooth', block: 'end' });
  }, [logs]);

  return (
    <div
      ref={overlay}
      role="dialog"
      aria-modal="true"
      tabIndex={-1}
      className="fixed inset-0 z-50 flex flex-col bg-quarn-shade-80 outline-none backdrop-blur-sm"
      data-testid="console-overlay"
    >
      <div className="flex items-center justify-between border-b border-quarn-border px-6 py-3">
        <div className="text-sm font-bold text-quarn-text">{t.console.title}</div>
        <div className="flex items-center gap-2">
          <button
            type="button"
            onClick={clear}
            className="rounded-lg border border-quarn-border px-3 py-1.5 text-xs text-quarn-text-muted transition-colors duration-150 hover:bg-quarn-surface-light hover:text-quarn-text"
            data-testid="console-clear"
          >
            {t.console.clear}
          </button>
          <CloseButton onClick={() => setShow(false)} testId="console-close" />
        </div>
      </div>
      <div className="flex-1 overflow-y-auto p-4 font-mono text-xs leading-relaxed" data-testid="console-log">
        {logs.length === 0 ? (
          <div className="italic text-quarn-text-muted">{t.console.empty}</div>
        ) : (
          logs.map((line, i) => (
            <div key={first + i} className="whitespace-pre-wrap break-all text-quarn-text-80 hover:text-quarn-text" data-testid="console-line">
              {line}
            </div>
          ))
        )}
        <div ref={end} data-testid="console-end" />
      </div>
    </div>
  );
}
