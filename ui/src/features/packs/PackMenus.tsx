import type { ReactNode } from 'react';

// A transparent layer over the window that closes an open menu on a click.
export function MenuBackdrop({ onClose }: { onClose: () => void }) {
  return <div className="fixed inset-0 z-40" onClick={onClose} data-testid="menu-backdrop" />;
}

export function MenuPanel({ width, gap, children, testId }: { width: string; gap: string; children: ReactNode; testId: string }) {
  return (
    <div
      className={`glass animate-scale-fade absolute right-0 z-50 overflow-hidden rounded-2xl ${width} ${gap}`}
      data-testid={testId}
    >
      {children}
    </div>
  );
}

export function UpdateMenuEntry({
  icon,
  title,
  description,
  onClick,
}: {
  icon: ReactNode;
  title: string;
  description: string;
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      onClick={onClick}
      className="flex w-full items-start gap-3 px-4 py-3 text-left transition-colors duration-150 hover:bg-quarn-white-5"
    >
      <span className="mt-0.5 shrink-0">{icon}</span>
      <span className="flex min-w-0 flex-col">
        <span className="text-sm font-semibold text-quarn-text">{title}</span>
        <span className="mt-0.5 text-xs text-quarn-text-muted">{description}</span>
      </span>
    </button>
  );
}

export function PackMenuEntry({
  icon,
  text,
  textClass,
  disabled = false,
  onClick,
}: {
  icon: ReactNode;
  text: string;
  textClass: string;
  disabled?: boolean;
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      onClick={onClick}
      disabled={disabled}
      className={`flex w-full items-center gap-3 px-4 py-3 text-left text-sm transition-colors duration-150 hover:bg-quarn-white-5 disabled:cursor-not-allowed disabled:opacity-50 ${textClass}`}
    >
      <span className="shrink-0">{icon}</span>
      {text}
    </button>
  );
}
