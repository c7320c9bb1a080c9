// Keeps the keyboard inside the topmost open dialog: Tab and Shift+Tab cycle within it, focus that lands behind it
// is brought back, and closing hands focus back to what had it when the dialog opened.
import { useEffect, type RefObject } from 'react';

export type ModalLevel = 50 | 60 | 70;

interface Layer {
  element: HTMLElement;
  level: ModalLevel;
  order: number;
}

const layers: Layer[] = [];
let opened = 0;

const CANDIDATES = 'a[href], button, input, select, textarea, [tabindex]';

// The highest stacking level wins; among equals, the one opened last.
function topLayer(): Layer | undefined {
  let top: Layer | undefined;
  for (const layer of layers)
    if (!top || layer.level > top.level || (layer.level === top.level && layer.order > top.order)) top = layer;
  return top;
}

// What Tab may reach inside a dialog, in document order: enabled, in the tab order, and drawn.
export function tabStops(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(CANDIDATES)].filter(
    (el) => el.tabIndex >= 0 && !el.matches(':disabled') && el.getClientRects().length > 0,
  );
}

function enter(layer: Layer): void {
  (layer.element.querySelector<HTMLElement>('[data-autofocus]') ?? layer.element).focus({ preventScroll: true });
}

function onKeyDown(event: KeyboardEvent): void {
  const top = topLayer();
  if (!top || event.key !== 'Tab' || event.ctrlKey || event.altKey || event.metaKey) return;
  event.preventDefault();
  const stops = tabStops(top.element);
  if (stops.length === 0) {
    top.element.focus({ preventScroll: true });
    return;
  }
  const at = stops.indexOf(document.activeElement as HTMLElement);
  const step = event.shiftKey ? -1 : 1;
  const next = at === -1 ? (event.shiftKey ? stops.length - 1 : 0) : (at + step + stops.length) % stops.length;
  stops[next].focus();
}

function onFocusIn(event: FocusEvent): void {
  const top = topLayer();
  if (top && event.target instanceof Node && !top.element.contains(event.target)) enter(top);
}

// Makes the element a dialog layer at the given stacking level for as long as the calling component lives.
export function useModalFocus(ref: RefObject<HTMLElement | null>, level: ModalLevel): void {
  useEffect(() => {
    const element = ref.current;
    if (!element) return;
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    opened += 1;
    const layer: Layer = { element, level, order: opened };
    layers.push(layer);
    if (layers.length === 1) {
      document.addEventListener('keydown', onKeyDown, true);
      document.addEventListener('focusin', onFocusIn, true);
    }
    // A dialog that opens beneath another one waits for its turn.
    if (topLayer() === layer) enter(layer);
    return () => {
      layers.splice(layers.indexOf(layer), 1);
      if (layers.length === 0) {
        document.removeEventListener('keydown', onKeyDown, true);
        document.removeEventListener('focusin', onFocusIn, true);
      }
      const top = topLayer();
      if (opener?.isConnected && (!top || top.element.contains(opener))) opener.focus({ preventScroll: true });
      else if (top && !top.element.contains(document.activeElement)) enter(top);
    };
  }, [ref, level]);
}
