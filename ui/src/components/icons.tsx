// Our own outline icons on a 24-unit grid, drawn in the current text colour.
import type { ReactNode, SVGProps } from 'react';

type IconProps = { size?: number } & Omit<SVGProps<SVGSVGElement>, 'width' | 'height'>;

function outline(children: ReactNode) {
  return function Icon({ size = 20, ...rest }: IconProps) {
    return (
      <svg
        width={size}
        height={size}
        viewBox="0 0 24 24"
        fill="none"
        stroke="currentColor"
        strokeWidth={2}
        strokeLinecap="round"
        strokeLinejoin="round"
        aria-hidden="true"
        {...rest}
      >
        {children}
      </svg>
    );
  };
}

export const GearIcon = outline(
  <>
    <circle cx={12} cy={12} r={3} />
    <path d="M12 2.5v3M12 18.5v3M2.5 12h3M18.5 12h3M5.3 5.3l2.1 2.1M16.6 16.6l2.1 2.1M5.3 18.7l2.1-2.1M16.6 7.4l2.1-2.1" />
    <circle cx={12} cy={12} r={6.5} />
  </>,
);
export const TerminalIcon = outline(
  <>
    <rect x={3} y={4} width={18} height={16} rx={2} />
    <path d="M7 9l3 3-3 3M13 15h4" />
  </>,
);
export const MinimizeIcon = outline(<path d="M5 12h14" />);
export const MaximizeIcon = outline(
  <path d="M14 4h6v6M20 4l-6 6M10 20H4v-6M4 20l6-6M4 10V4h6M4 4l6 6M20 14v6h-6M20 20l-6-6" />,
);
export const CloseIcon = outline(<path d="M6 6l12 12M18 6L6 18" />);
export const PlusIcon = outline(<path d="M12 5v14M5 12h14" />);
export const RefreshIcon = outline(
  <>
    <path d="M20 11a8 8 0 0 0-14.3-4.9L4 8" />
    <path d="M4 3v5h5" />
    <path d="M4 13a8 8 0 0 0 14.3 4.9L20 16" />
    <path d="M20 21v-5h-5" />
  </>,
);
export const WarningIcon = outline(
  <>
    <path d="M10.3 3.9L2.4 17.5A2 2 0 0 0 4.1 20.5h15.8a2 2 0 0 0 1.7-3L13.7 3.9a2 2 0 0 0-3.4 0z" />
    <path d="M12 9v4M12 17h.01" />
  </>,
);
export const MenuIcon = outline(<path d="M4 6h16M4 12h16M4 18h16" />);
export const TrashIcon = outline(
  <>
    <path d="M4 7h16M9 7V4h6v3M6 7l1 13h10l1-13" />
    <path d="M10 11v6M14 11v6" />
  </>,
);
export const BoxDownIcon = outline(
  <>
    <path d="M3 7l9-4 9 4v10l-9 4-9-4z" />
    <path d="M12 8v7M9 12l3 3 3-3" />
  </>,
);
export const ClipboardCheckIcon = outline(
  <>
    <rect x={5} y={4} width={14} height={17} rx={2} />
    <path d="M9 4V3h6v1M9 13l2 2 4-4" />
  </>,
);
export const FolderIcon = outline(<path d="M3 6a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v10a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z" />);
export const DocumentIcon = outline(
  <>
    <path d="M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8z" />
    <path d="M14 3v5h5M9 13h6M9 17h6" />
  </>,
);
export const InfoIcon = outline(
  <>
    <circle cx={12} cy={12} r={9} />
    <path d="M12 11v5M12 8h.01" />
  </>,
);
export const ArrowRightIcon = outline(<path d="M5 12h14M13 6l6 6-6 6" />);

export function PlayIcon({ size = 20 }: { size?: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 24 24" fill="currentColor" aria-hidden="true">
      <path d="M7 4.5v15a1 1 0 0 0 1.5.9l12-7.5a1 1 0 0 0 0-1.8l-12-7.5A1 1 0 0 0 7 4.5z" />
    </svg>
  );
}

export function BookIcon({ size = 16 }: { size?: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 24 24" fill="currentColor" aria-hidden="true">
      <path d="M2 5.5C4.5 4 8 4 11 5.5V20c-3-1.5-6.5-1.5-9 0zM13 5.5C16 4 19.5 4 22 5.5V20c-2.5-1.5-6-1.5-9 0z" />
    </svg>
  );
}

// Simplified marks of the three channels, drawn by us.
export function PaperPlaneIcon({ size = 20 }: { size?: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 24 24" fill="currentColor" aria-hidden="true">
      <path d="M21.5 3.5L2.8 10.7c-.9.4-.9 1.6.1 1.9l4.6 1.5 1.8 5.6c.3.8 1.3 1 1.9.4l2.6-2.5 4.6 3.4c.7.5 1.7.1 1.9-.7L23 4.8c.2-1-.7-1.7-1.5-1.3zM9.6 14.4l8.3-7.6-6.6 8.9-.3 2.9z" />
    </svg>
  );
}

export function PlayButtonIcon({ size = 20 }: { size?: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 24 24" fill="currentColor" aria-hidden="true">
      <path d="M3 7.5C3 6 4 5 5.5 4.9 8 4.7 10 4.6 12 4.6s4 .1 6.5.3C20 5 21 6 21 7.5c.2 3 .2 6 0 9-.1 1.5-1 2.5-2.5 2.6-2.5.2-4.5.3-6.5.3s-4-.1-6.5-.3C4 19 3 18 3 16.5c-.2-3-.2-6 0-9zm7 1.3v6.4l5.5-3.2z" />
    </svg>
  );
}

export function ChatBubbleIcon({ size = 20 }: { size?: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 24 24" fill="currentColor" aria-hidden="true">
      <path d="M6.5 4.5c1.6-.6 3.2-1 4-1l.4.8a15 15 0 0 1 2.2 0l.4-.8c.8 0 2.4.4 4 1C20 7.6 21 10.8 21 15.5c-1.4 1.5-3.2 2.4-4.6 2.8l-1-1.6c.6-.2 1.2-.5 1.7-.9l-.4-.3a11 11 0 0 1-9.4 0l-.4.3c.5.4 1.1.7 1.7.9l-1 1.6C6.2 17.9 4.4 17 3 15.5c0-4.7 1-7.9 3.5-11zM9 13.8c.8 0 1.5-.8 1.5-1.7S9.8 10.4 9 10.4s-1.5.8-1.5 1.7.7 1.7 1.5 1.7zm6 0c.8 0 1.5-.8 1.5-1.7s-.7-1.7-1.5-1.7-1.5.8-1.5 1.7.7 1.7 1.5 1.7z" />
    </svg>
  );
}
