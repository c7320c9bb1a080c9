import { describe, expect, it, vi } from 'vitest';
import { useLauncherStore } from '../store/useLauncherStore';
import { MB, downloadEvent as event, progressOf } from './progressFixture';

const store = () => useLauncherStore.getState();

describe('download progress on a paced line', () => {
  it('stores a burst at most once a quarter second: the newest bytes with the last measured speed', async () => {
    const { emit, stored, shown } = await progressOf('download-progress');
    emit(event(1 * MB));
    for (let i = 2; i <= 40; i += 1) {
      emit(event((i * MB) / 10 + MB, i === 20 ? 4 * MB : null));
      vi.advanceTimersByTime(5);
    }
    expect(stored).toHaveLength(1);
    vi.advanceTimersByTime(250);
    expect(stored).toHaveLength(2);
    expect(shown()).toMatchObject({ bytes: 5 * MB, speed: 4 * MB, percent: 5 });
  });

  it('lets a pending progress go once the flow has moved the pack on', async () => {
    const { emit } = await progressOf('download-progress');
    emit(event(1 * MB));
    emit(event(2 * MB, 4 * MB));
    // As the install flow ends: the pack's new state first, the download's pack cleared after it.
    store().setPackState('p', { status: 'error', error: 'Failed to extract ZIP: x' });
    vi.advanceTimersByTime(1000);
    expect(store().packStates.p.status).toBe('error');
    store().setDownloadingPackId(null);
  });
});
