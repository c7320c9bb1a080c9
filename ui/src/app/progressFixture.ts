// For the progress rules' tests: progress events into a subscribed page on fake timers, and what the store keeps.
import { onTestFinished, vi } from 'vitest';
import { subscribeBackendEvents } from './backendEvents';
import { useLauncherStore } from '../store/useLauncherStore';
import { installFake, settle } from '../test/fake';

export const MB = 1048576;
const store = () => useLauncherStore.getState();

const step = (percent: number) => [{ name: 'Загрузка сборки', percent, status: 'active' }];
export const downloadEvent = (bytes: number, speed: number | null = null) => ({
  bytes,
  total: 100 * MB,
  percent: Math.round(bytes / MB),
  speed,
  eta: speed ? (100 * MB - bytes) / speed : null,
  steps: step(Math.round(bytes / MB)),
});

// Pack "p" downloading (kind "download-progress") or launching ("launch-progress"); `stored` collects each progress
// of that kind the store kept.
export async function progressOf(kind: 'download-progress' | 'launch-progress') {
  const fake = installFake();
  onTestFinished(subscribeBackendEvents());
  await settle();
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
  onTestFinished(() => {
    vi.useRealTimers();
  });
  const field = kind === 'download-progress' ? 'progress' : 'launchProgress';
  if (kind === 'download-progress') {
    store().setDownloadingPackId('p');
    store().setDownloadProgress('p', { bytes: 0, total: 0, percent: 0 });
  } else {
    store().setRunningPackId('p');
    store().setLaunchProgress('p', { message: 'Подготовка...', percent: 0, indeterminate: true });
  }
  const stored: unknown[] = [];
  onTestFinished(
    useLauncherStore.subscribe((s, old) => {
      if (s.packStates.p !== old.packStates.p) stored.push(s.packStates.p?.[field]);
    }),
  );
  return {
    emit: (payload: unknown) => fake.emit(kind, payload),
    stored,
    shown: () => store().packStates.p[field] as { speed?: number | null; eta?: number | null; percent?: number; bytes?: number },
  };
}
