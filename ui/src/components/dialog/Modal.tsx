import { useRef, type ReactNode } from 'react';
import { useModalFocus, type ModalLevel } from './modalFocus';

const LEVEL_CLASS: Record<ModalLevel, string> = { 50: 'z-50', 60: 'z-[60]', 70: 'z-[70]' };

interface ModalProps {
  level: ModalLevel;
  // The backdrop's colour.
  shade: string;
  // Size and layout of the card.
  card: string;
  // Extra look of the card's glass surface (its border colour).
  surface?: string;
  testId: string;
  children: ReactNode;
}

// A full-window dialog: a dark translucent backdrop that takes every click, and a centred glass card that keeps
// the keyboard. The glass lies on a layer of its own: a blur on the card itself would make the card the frame of
// the fixed click-away layers that menus inside it spread over the whole window.
export default function Modal({ level, shade, card, surface = '', testId, children }: ModalProps) {
  const cardRef = useRef<HTMLDivElement>(null);
  useModalFocus(cardRef, level);
  return (
    <div className={`animate-fade-bg fixed inset-0 ${LEVEL_CLASS[level]} flex items-center justify-center ${shade} shade-layer backdrop-blur-sm`}>
      <div
        ref={cardRef}
        role="dialog"
        aria-modal="true"
        tabIndex={-1}
        className={`animate-scale-fade relative isolate outline-none ${card}`}
        data-testid={testId}
      >
        <div aria-hidden="true" className={`glass pointer-events-none absolute inset-0 -z-10 rounded-2xl ${surface}`} />
        {children}
      </div>
    </div>
  );
}
