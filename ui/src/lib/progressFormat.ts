import { t } from '../texts';

// Rounds to the nearest whole number, a half up (Math.round also rounds -0.5 up, which never occurs here).
const roundHalfUp = (value: number) => Math.floor(value + 0.5);

export function formatSpeed(speed: number | null | undefined): string | null {
  if (speed === undefined || speed === null || typeof speed !== 'number' || Number.isNaN(speed) || speed <= 0) return null;
  if (speed >= 1024 * 1024) {
    const tenths = roundHalfUp((speed / (1024 * 1024)) * 10);
    return `${(tenths / 10).toFixed(1)}${t.progress.megabytesPerSecond}`;
  }
  if (speed >= 1024) return `${roundHalfUp(speed / 1024)}${t.progress.kilobytesPerSecond}`;
  return `${speed}${t.progress.bytesPerSecond}`;
}

export function formatEta(seconds: number | null | undefined): string | null {
  if (seconds === undefined || seconds === null || typeof seconds !== 'number' || !Number.isFinite(seconds) || seconds < 0)
    return null;
  const e = roundHalfUp(seconds);
  if (e < 60) return `${e}${t.progress.seconds}`;
  if (e < 3600) return `${Math.floor(e / 60)}${t.progress.minutes} ${e % 60}${t.progress.seconds}`;
  return `${Math.floor(e / 3600)}${t.progress.hours}${Math.floor((e % 3600) / 60)}${t.progress.minutes}`;
}
