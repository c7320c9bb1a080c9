import { useEffect, useRef } from 'react';
import { useLauncherStore } from '../../store/useLauncherStore';
import { t } from '../../texts';
import CloseButton from '../CloseButton';
import { useModalFocus } from '../dialog/modalFocus';
import Button from '../Button';

export default function ConsoleOverlay() {
  // The store takes the game's lines at most once a frame, so the log redraws at most once a frame.
  const logs = useLauncherStore((s) => s.minecraftLogs);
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
      className="fixed inset-0 z-50 flex flex-col outline-none"
      data-testid="console-overlay"
    >
      {/* The blurred shade is a layer of its own under the log: the log repaints with every frame of output, and a
          blur drawn under a repainting area would be drawn again each time. */}
      <div aria-hidden="true" className="shade-layer absolute inset-0 -z-10 bg-quarn-shade-80 backdrop-blur-sm" />
      <div className="flex items-center justify-between border-b border-quarn-border px-6 py-3">
        <div className="text-sm font-bold text-quarn-text">{t.console.title}</div>
        <div className="flex items-center gap-2">
          <Button variant="outline" size="sm" onClick={clear} className="rounded-lg px-3 py-1.5" data-testid="console-clear">
            {t.console.clear}
          </Button>
          <CloseButton onClick={() => setShow(false)} testId="console-close" />
        </div>
      </div>
      <div className="console-log flex-1 overflow-y-auto p-4 font-mono text-xs leading-relaxed" data-testid="console-log">
        {logs.length === 0 ? (
          <div className="italic text-quarn-text-muted">{t.console.empty}</div>
        ) : (
          logs.map((line, i) => (
            // Keyed by place: a new frame of output rewrites the texts of the same 500 blocks instead of making new ones.
            <div key={i} className="console-line whitespace-pre-wrap break-all text-quarn-text-80 hover:text-quarn-text" data-testid="console-line">
              {line}
            </div>
          ))
        )}
        <div ref={end} data-testid="console-end" />
      </div>
    </div>
  );
}
