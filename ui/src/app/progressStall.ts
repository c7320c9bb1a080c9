// No new byte for this long is a stall: the speed and time left measured before it go until the next measurement, so
// the card does not promise "4.0 МБ/с" through a line that has gone quiet. Counted in bytes, never in events: events
// that bring no byte do not hold the speed, and bytes that come between events do.
import { useLauncherStore } from '../store/useLauncherStore';
import type { Measured, ProgressKind } from './progressThrottle';

export const kStallMs = 3000;

// `moved` says bytes arrived; `onStall` runs once none has for kStallMs.
export function stallWatch(onStall: () => void): { moved: () => void; stop: () => void } {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const stop = () => {
    clearTimeout(timer);
    timer = undefined;
  };
  return {
    moved: () => {
      stop();
      timer = setTimeout(() => {
        timer = undefined;
        onStall();
      }, kStallMs);
    },
    stop,
  };
}

// The pack's progress of this kind without its speed and time left; nothing changes when it shows neither.
export function forgetMeasurement<P extends Measured>(kind: ProgressKind<P>): void {
  const s = useLauncherStore.getState();
  const id = kind.packId(s);
  const shown = id === null ? undefined : kind.shown(s.packStates[id]);
  if (id === null || !shown || (shown.speed == null && shown.eta == null)) return;
  const { speed: _speed, eta: _eta, ...rest } = shown;
  kind.store(id, rest as P);
}
