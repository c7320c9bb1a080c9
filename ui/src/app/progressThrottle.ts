// A download reports every piece that arrives, hundreds a second; the pack's card and button are drawn anew at most
// once a quarter second, with the newest progress and the last measured speed of the events in between.
import { keepLastMeasurement } from '../features/packs/lastMeasurement';
import type { LauncherState, PackState } from '../store/types';
import { useLauncherStore } from '../store/useLauncherStore';

export const kProgressEveryMs = 250;

export interface Measured {
  speed?: number | null;
  eta?: number | null;
}

// One kind of progress event and where the store keeps it.
export interface ProgressKind<P extends Measured> {
  // The pack that takes these events now, or null.
  packId: (s: LauncherState) => string | null;
  // The progress of this kind the pack shows, or undefined when it shows none.
  shown: (state: PackState | undefined) => P | undefined;
  store: (id: string, progress: P) => void;
}

export interface ProgressThrottle<P> {
  // False when no pack takes the event.
  receive: (progress: P) => boolean;
  // Stores what is pending now.
  flush: () => void;
  stop: () => void;
}

export function progressThrottle<P extends Measured>(kind: ProgressKind<P>): ProgressThrottle<P> {
  // `base` is the pack's state when the first of the pending events came: a pack changed by anything else since (the
  // flow's own message, the end of the download) shows something newer than they do.
  let pending: { id: string; base: PackState | undefined; progress: P } | null = null;
  let storedAt = -Infinity;
  let timer: ReturnType<typeof setTimeout> | undefined;

  const flush = () => {
    clearTimeout(timer);
    timer = undefined;
    if (!pending) return;
    const { id, base, progress } = pending;
    pending = null;
    const s = useLauncherStore.getState();
    if (kind.packId(s) !== id || s.packStates[id] !== base) return;
    storedAt = Date.now();
    kind.store(id, progress);
  };

  return {
    receive: (progress) => {
      const s = useLauncherStore.getState();
      const id = kind.packId(s);
      if (id === null) return false;
      if (pending && (pending.id !== id || pending.base !== s.packStates[id])) pending = null;
      const previous = pending ? pending.progress : kind.shown(s.packStates[id]);
      pending = { id, base: s.packStates[id], progress: keepLastMeasurement(previous, progress) };
      const wait = storedAt + kProgressEveryMs - Date.now();
      if (wait <= 0) flush();
      else timer ??= setTimeout(flush, wait);
      return true;
    },
    flush,
    stop: () => {
      clearTimeout(timer);
      timer = undefined;
      pending = null;
    },
  };
}
